// The picture's own scrolling area: holds the picture control while the view is zoomed or fitted.
#include "window/picture_area.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace detint {

TPictureArea::TPictureArea(QWidget* image, QAbstractScrollArea* window)
    : QScrollArea(image->parentWidget()), image_(image), window_(window), home_(image->parentWidget()) {
  setObjectName(QStringLiteral("PictureArea"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(false);
  setFocusPolicy(Qt::NoFocus);
  // The window's background beside a picture smaller than the area, as beside the stored control.
  setBackgroundRole(QPalette::Window);
  viewport()->setBackgroundRole(QPalette::Window);
  viewport()->setAutoFillBackground(true);
  hide();
}

void TPictureArea::Hold() {
  if (Holding()) return;
  place_ = image_->pos();
  imageFilled_ = image_->autoFillBackground();
  move(place_);
  // The controls come back into view; from now on only the picture scrolls.
  window_->horizontalScrollBar()->setValue(0);
  window_->verticalScrollBar()->setValue(0);
  LayOut();
  setWidget(image_);
  // The control draws as before: the area's background shows where the picture does not reach.
  image_->setAutoFillBackground(imageFilled_);
  raise();
  show();
}

void TPictureArea::Release() {
  if (!Holding()) return;
  const bool focused = image_->hasFocus();
  takeWidget();
  image_->setParent(home_);
  image_->setAutoFillBackground(imageFilled_);
  image_->move(place_);
  image_->show();
  hide();
  if (focused) image_->setFocus(Qt::OtherFocusReason);
}

// The area reaches the window's right and bottom edges while the window is scrolled to its top
// left, so that a window wide and tall enough for the controls has nothing else to scroll.
void TPictureArea::LayOut() {
  const QSize visible = window_->viewport()->size();
  const QPoint at = Holding() ? pos() : image_->pos();
  resize(std::max(kMinSide, visible.width() - at.x()), std::max(kMinSide, visible.height() - at.y()));
}

QWidget* TPictureArea::SeenIn() const { return Holding() ? viewport() : window_->viewport(); }

}  // namespace detint
