// The main window, Form1: every control from the stored form description, and the click handlers.
#pragma once

#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/cast_fit.h"
#include "colour/transfer.h"
#include "fields/conversions.h"
#include "fields/patches.h"
#include "removal/correction.h"
#include "removal/table_cache.h"
#include "ui_form1.h"
#include "window/controls.h"
#include "window/format_dialogs.h"
#include "window/picture_view.h"

namespace detint {

// The window scrolls its controls: a window smaller than their extent, or a large picture in
// Image1, shows scroll bars, and no control moves or resizes with the window.
class TForm1 : public QScrollArea, public Ui::TForm1 {
  Q_OBJECT

 public:
  // Outer size of the window, frame included, as far as the window system lets it be set.
  static constexpr int kOuterWidth = 1667;
  static constexpr int kOuterHeight = 953;
  // Pictures from this many pixels, and files from this many bytes, take long enough (about
  // 100 ms and more) that their commands show the busy cursor.
  static constexpr std::int64_t kBusyPixels = 4'000'000;
  static constexpr std::int64_t kBusyFileBytes = 12'000'000;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  TOpenDialog* OpenDialog1;
  TSaveDialog* SaveDialog1;
  // The dialogs of the picture's menu: a picture of any format read, one saved in a chosen format.
  TFormatDialog* OpenDialog2;
  TFormatDialog* SaveDialog2;

  // Click handlers. Each runs through RunCommand, which shows whatever error ends it.
  // Sender is the control clicked; no handler uses it.
  void Button1Click(QObject* Sender);      // save the displayed picture
  void Button2Click(QObject* Sender);      // load a picture
  void Button3Click(QObject* Sender);      // detect the points of the additive column
  void Button4Click(QObject* Sender);      // close the window, which ends the program
  void Button5Click(QObject* Sender);      // restore the picture as loaded
  void Button6Click(QObject* Sender);      // additive removal, measured gamma
  void Button7Click(QObject* Sender);      // multiplicative removal, measured gamma
  void Button8Click(QObject* Sender);      // detect the points of the multiplicative column
  void Button9Click(QObject* Sender);      // additive removal, sRGB
  void Button10Click(QObject* Sender);     // multiplicative removal, sRGB
  void RadioGroup1Click(QObject* Sender);  // model choice: enables one pair of removal buttons

  // Loads the named file into the three picture slots, as the load command does with the name
  // confirmed in its dialog; throws when the file cannot be read, changing nothing.
  void LoadFile(const QString& fileName);
  // Loads a picture of any format the window reads: a BMP file exactly as LoadFile does, one of
  // another format with its samples, alpha and metadata into the three slots. Throws when the
  // file cannot be read, changing nothing; a file of no bytes is the empty picture, or refused.
  enum class TEmptyFile { Picture, Refused };
  void LoadAnyFile(const QString& fileName, TEmptyFile empty = TEmptyFile::Picture);
  // The picture's menu commands: open a picture of any format, save in the format of the name.
  void OpenOtherFormat();
  void SaveOtherFormat();
  QAction* OpenOtherAction() const { return openOtherAction_; }
  QAction* SaveOtherAction() const { return saveOtherAction_; }
  // The picture's menu choice of how both detection buttons find the points: each channel's
  // extremes (the default, the buttons' own detection) or robust detection's areas.
  QAction* ExactDetectionAction() const { return exactDetectionAction_; }
  QAction* RobustDetectionAction() const { return robustDetectionAction_; }

  // Queues the load of fileName for when the event loop runs: a file given at start-up is loaded
  // once the window is open, with its errors shown as those of a command.
  void LoadWhenStarted(const QString& fileName);

  // Where the display parameter fields take their number format from: the user's regional
  // settings unless a test puts its own in place. Asked afresh at each conversion.
  using TFormatSource = std::function<TFormatSettings()>;
  void SetFormatSource(TFormatSource source);

  // Zoom, picking and compare on the displayed picture.
  TPictureView* PictureView() const { return view_; }
  // The patches added on the picture, and the menu entries that fit them into the additive (0)
  // and multiplicative (1) column.
  const std::vector<TPatch>& Patches() const { return patches_; }
  QAction* FitAction(int column) const { return fitActions_[static_cast<std::size_t>(column)]; }

  // The light of the picture opened last, which the sRGB pair corrects it in; sRGB for a picture
  // that declares none. The picture's menu holds, while the picture has a light of its own, the
  // checkable entry that switches the pair back to the sRGB curve.
  const removal::TLight& OwnPictureLight() const { return ownLight_; }
  QAction* PlainSrgbAction() const { return plainSrgbAction_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // A dropped file is loaded as if confirmed in the open dialog; several are refused.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ConnectClick(QPushButton* button, void (TForm1::*handler)(QObject*));
  void ApplyFontHeights();
  void FitLabelsToText();
  void UseButtonFaceBackground();
  void UpdateScrollExtent();
  void FitOuterSize();
  QSize AvailableScreenSize() const;
  void AddCommandKeys();
  void AddOtherFormatKeys();
  // The slots take the picture, corrected by the sRGB pair in light.
  void ShowPicture(const formats::TPicture& picture, const removal::TLight& light);
  // The picture's light: its menu entry and its note.
  void AddLightEntry();
  void ShowLight();
  removal::TLight SrgbPairLight() const;
  // The picture menu's dialogs offer the folder and the name of the picture opened last.
  void OfferNamesFor(const QString& fileName);
  // Runs a command under the busy cursor when the displayed picture is large.
  void BusyWhile(const std::function<void()>& command);
  void BusyWhileLoading(const QString& fileName, const std::function<void()>& load);

  // The fields and swatch of one column: the additive one on the left, the multiplicative one
  // beside it.
  struct TColumn {
    std::array<QLineEdit*, 6> points;  // BR, BG, BB, DR, DG, DB
    QLineEdit* transparency;
    std::array<QLineEdit*, 3> levels;  // STR, STG, STB
    TShape* swatch;
  };
  TColumn AdditiveColumn() const;
  TColumn MultiplicativeColumn() const;

  // Each marks the field it reads until its text has converted, so that the field whose text did
  // not convert can be shown once the error box is closed.
  std::int32_t ReadInteger(QLineEdit* field);
  double ReadReal(QLineEdit* field);
  TDisplayParams ReadDisplayParams();
  TPoints ReadPoints(const TColumn& column);
  // Writes the result an estimate reports at stage into its field.
  static void ShowReported(const TColumn& column, TReportStage stage, std::int64_t Trounded, int STR, int STG, int STB);

  // Writes a picked rectangle's mean levels into one point row of a column.
  void ShowPicked(TPictureView::TPointRow row, const std::array<int, 3>& levels, const std::array<int, 3>& samples);

  // A point field filled from a 16-bit picture (by detection or a pick) shows a level and keeps
  // the exact sample behind it, which a removal takes instead of 257 x the level until the user
  // edits the field.
  struct TExactPoint {
    int sample;    // on the 16-bit scale
    QString text;  // the text it was shown with
    int depth;     // of the picture it came from: 16, or 8 for a robust mean finer than a level
  };
  void ShowPoint(QLineEdit* field, int level, int sample, int depth);
  void KeepExactPointsUntilEdited();
  TPoints WithExactPoints(const TColumn& column, TPoints points, int depth = 16) const;
  bool HasExactPoints(const TColumn& column, int depth) const;
  // Robust detection: the means of the lightest and darkest areas into the fields, the exact means
  // behind their levels, and the areas outlined on the picture until the next command.
  void AddDetectionChoice();
  void DetectRobustly(const TColumn& column);
  void ClearAreas();
  std::map<const QLineEdit*, TExactPoint> exactPoints_;
  // Patches: added by Shift + drag, marked or removed from the picture's menu, fitted into a
  // column's point fields; outlined on the picture, those the last fit left out in red.
  void AddPatchCommands();
  void AddPatch(const TPixelRect& rect);
  void MarkPatch(std::optional<TPatchKind> kind);  // none: removes the patch
  void ShowPatches(const std::vector<char>& leftOut);
  void FitColumn(TFitModel model);
  std::vector<TPatch> patches_;
  std::array<QAction*, 2> fitActions_{};
  QMenu* patchMenu_ = nullptr;  // in the picture's menu from the first patch on

  void Detect(const TColumn& column);
  void RemoveWith(removal::TRemovalKind kind, TTransferModel model);
  // The 16-bit table of the last removal of a 16-bit picture, for the next one from the same points
  // and light.
  std::shared_ptr<removal::TTableCache16> tables16_ = std::make_shared<removal::TTableCache16>();

  TPictureView* view_ = nullptr;
  QAction* openOtherAction_ = nullptr;
  QAction* saveOtherAction_ = nullptr;
  QAction* fileCommandsSeparator_ = nullptr;  // where the file commands start in the picture's menu
  removal::TLight ownLight_;
  QAction* plainSrgbAction_ = nullptr;
  QAction* lightSeparator_ = nullptr;
  QAction* exactDetectionAction_ = nullptr;
  QAction* robustDetectionAction_ = nullptr;
  QLineEdit* failedField_ = nullptr;  // the field being converted, while its conversion runs
  bool outerSizeFitted_ = false;
  TFormatSource formatSource_ = UserFormatSettings;
};

}  // namespace detint
