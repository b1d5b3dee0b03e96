// The picture as a workspace: zoom, a picked rectangle and its levels, and the before/after compare.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>

#include "colour/region_levels.h"

class QAbstractScrollArea;
class QAction;
class QMenu;
class QWidget;

namespace detint {

class TImage;
class TPictureArea;

// Works on the displayed picture's control and never changes a picture slot. Its commands:
//   Ctrl + wheel on the picture  zoom in or out around the cursor
//   Ctrl+0, Ctrl+1               fit to the window, actual size (also in the context menu)
//   left drag (a click: one pixel)  marks a rectangle, which the context menu turns into points;
//                                a click that only gives the picture the focus keeps the mark
//   Shift + left drag            marks a rectangle and adds it as a patch (PatchDrawn)
//   middle button held, or F2 held anywhere in the window
//                                shows the original picture in place of the displayed one
// Until one of them is used, the control looks and behaves as a plain picture control. Zoomed or
// fitted, the picture scrolls in an area of its own beside the controls; actual size puts it back.
class TPictureView : public QObject {
  Q_OBJECT

 public:
  // The four point rows a picked rectangle can fill.
  enum TPointRow { AdditiveWhite, AdditiveBlack, MultiplicativeWhite, MultiplicativeBlack };

  static constexpr double kMinScale = 1.0 / 64;
  static constexpr double kMaxScale = 16.0;
  static constexpr double kWheelStep = 1.25;  // scale factor per notch of the wheel
  static constexpr int kFitMargin = 8;        // room kept right of and under a fitted picture
  static constexpr int kCompareKey = Qt::Key_F2;
  // How long a released compare key waits for a press that would make the release a repeat.
  static constexpr int kReleaseDelayMs = 60;

  // image shows the displayed picture; original holds the picture as loaded; area scrolls the
  // window; extentChanged brings its scroll range up to date after image changed size.
  TPictureView(TImage* image, const TImage* original, QAbstractScrollArea* area, std::function<void()> extentChanged);
  // Stops watching the picture and the window's viewport; the window calls it before its
  // controls are destroyed, so that no event of theirs reaches a half-destroyed window.
  void Detach();

  // ---- Zoom ----
  bool Fitting() const { return fitting_; }
  // True while the picture scrolls in its own area (zoomed or fitted).
  bool InOwnArea() const;
  // The picture's own area; none until the view is first zoomed or fitted.
  TPictureArea* Area() const { return pictureArea_; }
  double Scale() const;
  void FitToWindow();
  void ActualSize();
  // Scales by factor, keeping the picture point under pos (image coordinates) where it is on screen.
  void ZoomAround(QPoint pos, double factor);
  // After a load: the chosen zoom applies to the new picture, and the mark is cleared.
  void NewPictureShown();
  // Fits a picture that, at actual size, would not fit in the room its own area would take.
  void FitIfLarger();

  // ---- Picking ----
  const TPixelRect& Selection() const;
  // Marks the rectangle spanned by two picture pixels, cut to the picture.
  void Select(QPoint from, QPoint to);
  // The levels of the marked rectangle over the displayed picture.
  TRegionLevels SelectionLevels() const;
  // Sends PointPicked with the marked rectangle's mean levels, and its means on the picture's own
  // scale (16-bit samples, or the levels again); nothing without a rectangle.
  void Pick(TPointRow row);
  // What the tooltip shows at a point of the image: the pixel, over the mark its levels, then the
  // note of the light the picture is corrected in, where there is one.
  QString ToolTipAt(QPoint pos) const;
  void SetLightNote(const QString& note);

  // ---- Compare ----
  bool Comparing() const;
  void BeginCompare();
  void EndCompare();
  // The compare key pressed or released anywhere in the window.
  void CompareKey(bool pressed, bool autoRepeat);

  QMenu* ContextMenu() const { return menu_; }
  // The picture pixel under the cursor when the context menu last opened.
  QPoint MenuPixel() const { return menuPixel_; }
  QAction* FitAction() const { return fitAction_; }
  QAction* ActualSizeAction() const { return actualAction_; }
  QAction* PickAction(TPointRow row) const { return pickActions_[row]; }

 signals:
  // The rounded mean red, green and blue levels of the marked rectangle, for one point row.
  void PointPicked(TPointRow row, std::array<int, 3> levels, std::array<int, 3> samples);
  // The rectangle a Shift + drag marked, once the button is released.
  void PatchDrawn(TPixelRect rect);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyScale(double scale);
  double FitScale() const;
  void Refit();
  void HoldInArea();
  void ShowPickState();
  void CompareKeyReleased();
  bool WindowKeyEvent(QObject* watched, QEvent* event);
  void Run(const std::function<void()>& command);
  QString PixelToolTipAt(QPoint pos) const;

  TImage* image_;
  const TImage* original_;
  QAbstractScrollArea* area_;
  QWidget* viewport_;
  std::function<void()> extentChanged_;
  bool fitting_ = false;
  bool refitting_ = false;
  bool selecting_ = false;
  QPoint anchor_;          // picture pixel where the drag began
  bool keepMark_ = false;  // the press gave the focus: the mark stays unless the press becomes a drag
  bool focusClick_ = false;
  bool patchDrag_ = false;  // the drag began with Shift held
  QPoint menuPixel_;
  bool keyCompare_ = false;
  bool buttonCompare_ = false;
  QTimer releaseTimer_;
  QString lightNote_;

  QMenu* menu_;
  TPictureArea* pictureArea_ = nullptr;  // made when the view is first zoomed or fitted
  QAction* fitAction_;
  QAction* actualAction_;
  std::array<QAction*, 4> pickActions_{};

  // The levels of the mark, kept for the tooltip until the mark or the picture changes.
  mutable TRegionLevels levels_;
  mutable TPixelRect levelsRect_;
  mutable std::uint64_t levelsChanges_ = 0;
  mutable bool levelsValid_ = false;
};

}  // namespace detint
