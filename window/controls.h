// The window's own controls: colour swatch, picture control, radio group and the two file dialogs.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "colour/raster.h"
#include "colour/region_levels.h"
#include "formats/picture.h"
#include "picture/bitmap.h"
#include "removal/correction.h"
#include "window/orientation.h"
#include "window/ready_storage.h"

class QVBoxLayout;

namespace detint {

// A rectangle filled with one colour and framed by a solid black line one pixel wide.
class TShape : public QWidget {
  Q_OBJECT

 public:
  explicit TShape(QWidget* parent = nullptr);

  TColor BrushColor() const { return brushColor_; }
  void SetBrushColor(TColor color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor brushColor_ = MakeColor(255, 255, 255);
};

// Holds one picture and draws it with its top-left pixel at the control's top-left corner,
// clipped to the control; the parent's background shows where it does not reach. At scale 1 the
// picture is drawn pixel for pixel; at another scale it fills ScaledSize(), smoothly scaled. A
// picture with an EXIF orientation is drawn turned the way it is meant to be seen; its pixels stay
// as stored, and picture pixels (PixelAt, DrawnRect, Mark) are stored pixels.
class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  // The picture held, whatever its format: a BMP picture, or a picture of other format with its
  // own samples (8 or 16 bits, alpha, metadata).
  const formats::TPicture& Held() const { return picture_; }
  // Its colours as levels, for everything that works on levels: a BMP picture itself, another's
  // colours as a 24-bit picture, a 16-bit sample s as the level s / 257 rounded. The control draws
  // them with the picture's alpha over the window's background.
  const TBitmap& Picture() const { return picture_.Colours(); }
  // Replaces the picture with an independent copy of picture.
  void SetPicture(const formats::TPicture& picture);
  // Holds what other holds.
  void CopyFrom(const TImage& other);
  // The removal of from's picture, of the same size and kind, into this one's, as
  // TCorrection::RemoveInto: into the storage this control keeps ready where it has some.
  void SetCorrected(const TImage& from, const removal::TCorrection& correction);
  // The pixels themselves, for writing them in place; the control redraws from them afterwards.
  // A picture of another format becomes the BMP picture of its colours.
  TBitmap& EditPicture();
  // Pictures from this many bytes of storage get storage made ready for their next edit, that
  // long after they were set or edited, once the window is idle again.
  static constexpr std::size_t kReadyStorageBytes = std::size_t{16} << 20;
  static constexpr int kPrepareDelayMs = 300;

  // Keeps storage ready for the next edit of a large picture that shares its pixels with another
  // slot, and for the next picture of another format a removal gives it (its 16-bit samples and
  // the picture shown for it): made on another thread while the window waits for the user, so
  // that the edit or the removal writes into memory whose pages are already in place. Off by
  // default.
  void KeepStorageReady(bool keep) { keepStorageReady_ = keep; }
  // Whether all the storage the next removal on the picture of another format held would take is
  // ready or on its way.
  bool ReadyForRemoval() const;
  // Counts the changes of the picture, so that what is worked out from it can tell it is old.
  std::uint64_t Changes() const { return changes_; }

  double Scale() const { return scale_; }
  void SetScale(double scale);
  // How the held picture is turned to be seen, and its size as seen.
  TOrientation Orientation() const { return TOrientation(picture_.Orientation()); }
  QSize SeenSize() const;
  // The picture's size at the scale: at least one pixel each way unless the picture is empty.
  QSize ScaledSize() const;
  // The picture pixel drawn at a point of the control; it may lie outside the picture.
  QPoint PixelAt(QPoint pos) const;
  // The same pixel as the user sees it: its column and row in the picture as seen.
  QPoint SeenPixelAt(QPoint pos) const;
  // The part of the control where a rectangle of picture pixels is drawn.
  QRect DrawnRect(const TPixelRect& rect) const;

  // Draws another picture of the same size in place of its own, which stays as it is, until
  // ShowOwn is called.
  void ShowInstead(const TBitmap& picture);
  // The same for what another control holds, with its alpha.
  void ShowInstead(const TImage& other);
  void ShowOwn();
  bool ShowsOther() const { return other_.has_value(); }

  // A rectangle of picture pixels outlined just outside its pixels; empty for none.
  const TPixelRect& Mark() const { return mark_; }
  void SetMark(const TPixelRect& rect);
  // The areas robust detection averaged, outlined until cleared: the white point's in white, the
  // black point's in black, each inside a line of the other colour. Empty rectangles for none.
  const std::array<TPixelRect, 2>& Areas() const { return areas_; }
  void SetAreas(const std::array<TPixelRect, 2>& areas);
  // The patches a fit takes, outlined in yellow with their numbers; those the last fit left out in
  // red. None until the user adds one.
  struct TPatchMark {
    TPixelRect rect;
    int number = 0;
    bool leftOut = false;
    bool operator==(const TPatchMark&) const = default;
  };
  const std::vector<TPatchMark>& PatchMarks() const { return patchMarks_; }
  void SetPatchMarks(std::vector<TPatchMark> marks);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PictureChanged();
  void PrepareStorage();
  void ConvertForDrawing() noexcept;
  void ScaleForDrawing() noexcept;
  // The picture on show, where it has an alpha channel to draw.
  const formats::TPicture* AlphaOnShow() const;

  formats::TPicture picture_;
  std::optional<TBitmap> other_;                 // shown in place of picture_ while set
  std::optional<formats::TPicture> otherAlpha_;  // what other_ shows, where it has alpha
  QImage shown_;  // the picture on show converted for drawing; rebuilt on the first paint after a change
  bool stale_ = true;
  double scale_ = 1.0;
  QImage scaled_;  // the picture on show reduced to ScaledSize() when the scale is below 1
  bool scaledStale_ = true;
  TPixelRect mark_;
  std::array<TPixelRect, 2> areas_{};
  std::vector<TPatchMark> patchMarks_;
  std::uint64_t changes_ = 0;
  bool keepStorageReady_ = false;
  TReadyStorage<TBitmap::TStorage> readyPixels_;
  TReadyStorage<std::vector<std::uint16_t>> readySamples_;
};

// A framed group of radio buttons in one column, one per item. Click is emitted when the user
// selects an item other than the selected one; setting ItemIndex from code emits nothing.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)

 public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  QStringList Items() const { return items_; }
  void SetItems(const QStringList& items);
  // The selected item, -1 for none.
  int ItemIndex() const { return itemIndex_ < items_.size() ? itemIndex_ : -1; }
  void SetItemIndex(int index);
  // The radio button of item index, for tests and keyboard focus.
  QAbstractButton* Button(int index) const;

 signals:
  void Click();

 private:
  void Toggled(int id, bool checked);

  QStringList items_;
  int itemIndex_ = -1;
  bool settingIndex_ = false;
  QButtonGroup buttons_;
  QVBoxLayout* column_;
};

// A modal file dialog that remembers the name confirmed in it last and offers it again.
// Execute runs the chooser: the real dialog by default, a stand-in where a test replaces it.
class TFileDialog : public QObject {
  Q_OBJECT

 public:
  // Asks for a file name, offering the given one: the confirmed name, or nothing when cancelled.
  using TChooser = std::function<std::optional<QString>(QWidget* parent, const QString& offered)>;

  // True when the user confirmed a name, which FileName then holds.
  bool Execute();
  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& name) { fileName_ = name; }
  void SetChooser(TChooser chooser) { chooser_ = std::move(chooser); }

 protected:
  TFileDialog(QObject* parent, TChooser chooser);

 private:
  QString fileName_;
  TChooser chooser_;
};

// The open dialog: every file listed, any name accepted as typed, no check that it exists.
class TOpenDialog : public TFileDialog {
  Q_OBJECT

 public:
  explicit TOpenDialog(QObject* parent = nullptr);
};

// The save dialog: any name accepted as typed, no extension added, no question before replacing.
class TSaveDialog : public TFileDialog {
  Q_OBJECT

 public:
  explicit TSaveDialog(QObject* parent = nullptr);
};

}  // namespace detint
