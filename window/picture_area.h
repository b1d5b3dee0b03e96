// The picture's own scrolling area, where the zoomed or fitted picture scrolls beside the controls.
#pragma once

#include <QPoint>
#include <QScrollArea>

class QAbstractScrollArea;

namespace detint {

// Until the view is used the picture control sits in the window's client area at its stored
// place and scrolls with the controls. Once the picture is zoomed or fitted, the control moves
// into this area, which takes the same place and reaches the right and bottom edges of the
// window's visible part: the picture scrolls there, and the controls stay where they are. Actual
// size puts the control back where it was stored.
class TPictureArea : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int kMinSide = 100;  // the least room the area keeps, in a window too small for it

  // image is the picture control, a child of window's client area.
  TPictureArea(QWidget* image, QAbstractScrollArea* window);

  bool Holding() const { return widget() != nullptr; }
  // Moves the picture control into the area, which is laid out and shown.
  void Hold();
  // Puts the picture control back at its stored place and hides the area.
  void Release();
  // Sizes the area to the visible part of the window right of and under its place.
  void LayOut();
  // Where the picture is seen: the area's viewport while it holds the picture, otherwise the
  // window's.
  QWidget* SeenIn() const;

 private:
  QWidget* image_;
  QAbstractScrollArea* window_;
  QWidget* home_;  // the client area the control came from
  QPoint place_;   // the control's stored place there
  bool imageFilled_ = false;
};

}  // namespace detint
