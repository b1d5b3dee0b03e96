// The picture as a workspace: zoom, the picked rectangle with its levels, and the compare.
#include "window/picture_view.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "removal/points.h"
#include "window/controls.h"
#include "window/error_display.h"
#include "window/picture_area.h"

namespace detint {

namespace {

QString Levels(const char* name, int r, int g, int b) {
  return QStringLiteral("%1  R %2  G %3  B %4").arg(QString::fromUtf8(name)).arg(r).arg(g).arg(b);
}

const char* const kPickTexts[] = {"加法の白の点（max）に設定", "加法の黒の点（min）に設定", "乗法の白の点（max）に設定",
                                  "乗法の黒の点（min）に設定"};
// Said where a pick entry cannot be chosen yet, and in the tooltip while nothing is marked.
const char* const kHowToPick = "画像の上をドラッグして範囲を選んでください";
const char* const kPickHint = "画像の上をドラッグして範囲を選ぶと、右クリックのメニューで白や黒の点に設定できます";

}  // namespace

TPictureView::TPictureView(TImage* image, const TImage* original, QAbstractScrollArea* area,
                           std::function<void()> extentChanged)
    : QObject(area),
      image_(image),
      original_(original),
      area_(area),
      viewport_(area->viewport()),
      extentChanged_(std::move(extentChanged)),
      menu_(new QMenu(image)) {
  fitAction_ = new QAction(QStringLiteral("ウィンドウに合わせる"), this);
  fitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  actualAction_ = new QAction(QStringLiteral("実寸表示"), this);
  actualAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
  for (QAction* action : {fitAction_, actualAction_}) {
    // Ctrl with a digit types nothing into a field, so the shortcuts work wherever the focus is.
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    area_->addAction(action);
  }
  connect(fitAction_, &QAction::triggered, this, [this] { Run([this] { FitToWindow(); }); });
  connect(actualAction_, &QAction::triggered, this, [this] { Run([this] { ActualSize(); }); });

  for (int row = 0; row < 4; ++row) {
    pickActions_[row] = new QAction(this);
    connect(pickActions_[row], &QAction::triggered, this,
            [this, row] { Run([this, row] { Pick(static_cast<TPointRow>(row)); }); });
  }
  ShowPickState();

  menu_->addAction(fitAction_);
  menu_->addAction(actualAction_);
  menu_->addSeparator();
  for (QAction* action : pickActions_) menu_->addAction(action);
  menu_->addSeparator();
  // A note, not a command: the compare works while the button or the key is held.
  QAction* compareNote = menu_->addAction(QStringLiteral("元の画像を表示：中ボタンか F2 キーを押している間"));
  compareNote->setEnabled(false);

  // A click on the picture gives it the focus, for the keys of its view; the tab order stays as
  // it was. The cross-hair says that the picture can be marked.
  image_->setFocusPolicy(Qt::ClickFocus);
  image_->setCursor(Qt::CrossCursor);
  image_->installEventFilter(this);
  viewport_->installEventFilter(this);
  // The compare key works wherever the focus is in the window, so it is watched for the whole
  // application and taken before any control sees it.
  qApp->installEventFilter(this);
  releaseTimer_.setSingleShot(true);
  releaseTimer_.setInterval(kReleaseDelayMs);
  connect(&releaseTimer_, &QTimer::timeout, this, [this] { Run([this] { CompareKeyReleased(); }); });
}

void TPictureView::Detach() {
  qApp->removeEventFilter(this);
  image_->removeEventFilter(this);
  viewport_->removeEventFilter(this);
  if (pictureArea_ != nullptr) pictureArea_->viewport()->removeEventFilter(this);
  releaseTimer_.stop();
}

void TPictureView::Run(const std::function<void()>& command) { RunCommand(area_, command); }

// ---- Zoom ----

double TPictureView::Scale() const { return image_->Scale(); }

void TPictureView::ApplyScale(double scale) {
  image_->SetScale(scale);
  image_->resize(image_->ScaledSize());
  extentChanged_();
}

// The largest scale at which the whole picture fits in the picture's own area, which covers the
// visible part of the window right of and under the picture control's place.
double TPictureView::FitScale() const {
  const QSize picture = image_->SeenSize();
  if (picture.width() <= 0 || picture.height() <= 0) return 1.0;
  const QSize visible = pictureArea_ != nullptr ? pictureArea_->size() : QSize();
  const int width = visible.width() - kFitMargin;
  const int height = visible.height() - kFitMargin;
  if (width <= 0 || height <= 0) return kMinScale;
  const double scale = std::min(double(width) / picture.width(), double(height) / picture.height());
  return std::clamp(scale, kMinScale, kMaxScale);
}

void TPictureView::Refit() {
  if (refitting_) return;
  refitting_ = true;
  ApplyScale(FitScale());
  refitting_ = false;
}

void TPictureView::FitToWindow() {
  fitting_ = true;
  HoldInArea();
  Refit();
}

// The stored layout again: the control back in the client area, the picture pixel for pixel.
void TPictureView::ActualSize() {
  fitting_ = false;
  if (pictureArea_ != nullptr) pictureArea_->Release();
  ApplyScale(1.0);
}

// The room is the visible part of the window right of and under the picture control's place, as
// the picture's own area takes it; a hidden window has none to fit to yet.
void TPictureView::FitIfLarger() {
  if (!viewport_->isVisible()) return;
  const QPoint place = InOwnArea() ? pictureArea_->pos() : image_->pos();
  const QSize room = viewport_->size() - QSize(place.x(), place.y());
  const QSize picture = image_->SeenSize();
  if (picture.width() > room.width() || picture.height() > room.height()) FitToWindow();
}

bool TPictureView::InOwnArea() const { return pictureArea_ != nullptr && pictureArea_->Holding(); }

// The area is made the first time the view is used, so that until then the window holds only its
// stored controls.
void TPictureView::HoldInArea() {
  if (InOwnArea()) return;
  if (pictureArea_ == nullptr) {
    pictureArea_ = new TPictureArea(image_, area_);
    pictureArea_->viewport()->installEventFilter(this);
  }
  pictureArea_->Hold();
  extentChanged_();
}

void TPictureView::ZoomAround(QPoint pos, double factor) {
  const QSize before = image_->ScaledSize();
  if (before.isEmpty()) return;
  const double scale = std::clamp(Scale() * factor, kMinScale, kMaxScale);
  if (scale == Scale()) return;
  // Where pos lies on the picture, as a fraction of its drawn size, and where it is in the window.
  const double fx = double(pos.x()) / before.width();
  const double fy = double(pos.y()) / before.height();
  const QPoint inWindow = image_->mapTo(area_->viewport(), pos);
  fitting_ = false;
  HoldInArea();
  ApplyScale(scale);
  // The same point of the window, seen from the picture's area, which scrolls the picture under it.
  const QPoint onScreen = pictureArea_->viewport()->mapFrom(area_->viewport(), inWindow);
  const QSize after = image_->ScaledSize();
  const QPoint target(int(std::lround(fx * after.width())), int(std::lround(fy * after.height())));
  pictureArea_->horizontalScrollBar()->setValue(target.x() - onScreen.x());
  pictureArea_->verticalScrollBar()->setValue(target.y() - onScreen.y());
}

void TPictureView::NewPictureShown() {
  buttonCompare_ = keyCompare_ = false;
  EndCompare();
  // A rectangle marked on the last picture says nothing about this one.
  selecting_ = false;
  image_->SetMark(TPixelRect{});
  ShowPickState();
  if (fitting_) {
    Refit();
  } else if (Scale() != 1.0) {
    ApplyScale(Scale());
  }
}

// ---- Picking ----

const TPixelRect& TPictureView::Selection() const { return image_->Mark(); }

void TPictureView::Select(QPoint from, QPoint to) {
  const TBitmap& picture = image_->Picture();
  image_->SetMark(SpannedRect(from.x(), from.y(), to.x(), to.y(), picture.Width(), picture.Height()));
  ShowPickState();
}

// The pick entries can be chosen once a rectangle is marked; until then they say how to mark one.
void TPictureView::ShowPickState() {
  const bool marked = !image_->Mark().Empty();
  for (int row = 0; row < 4; ++row) {
    QString text = QString::fromUtf8(kPickTexts[row]);
    if (!marked) text += QStringLiteral("（%1）").arg(QString::fromUtf8(kHowToPick));
    pickActions_[row]->setText(text);
    pickActions_[row]->setEnabled(marked);
  }
}

TRegionLevels TPictureView::SelectionLevels() const {
  const TPixelRect& mark = image_->Mark();
  if (!levelsValid_ || levelsRect_ != mark || levelsChanges_ != image_->Changes()) {
    // A picture of another format is measured on its own samples: a 16-bit mean from the samples.
    levels_ = removal::PickedLevels(image_->Held(), mark);
    levelsRect_ = mark;
    levelsChanges_ = image_->Changes();
    levelsValid_ = true;
  }
  return levels_;
}

// The mean is taken over the displayed picture's pixels as they are now; nothing else changes.
void TPictureView::Pick(TPointRow row) {
  if (image_->Mark().Empty()) return;
  const TRegionLevels levels = SelectionLevels();
  emit PointPicked(row, {levels.Mean(0), levels.Mean(1), levels.Mean(2)},
                   {levels.MeanSample(0), levels.MeanSample(1), levels.MeanSample(2)});
}

void TPictureView::SetLightNote(const QString& note) { lightNote_ = note; }

// Columns and rows are counted in the picture as it is seen, the levels are its stored pixels'.
QString TPictureView::ToolTipAt(QPoint pos) const {
  QString text = PixelToolTipAt(pos);
  if (!text.isEmpty() && !lightNote_.isEmpty()) text += QLatin1Char('\n') + lightNote_;
  return text;
}

QString TPictureView::PixelToolTipAt(QPoint pos) const {
  const TBitmap& picture = image_->Picture();
  const QPoint p = image_->PixelAt(pos);
  if (p.x() < 0 || p.y() < 0 || p.x() >= picture.Width() || p.y() >= picture.Height()) return QString();
  const TColor c = picture.Pixel(p.x(), p.y());
  const QPoint seen = image_->SeenPixelAt(pos);
  QString text = QStringLiteral("列 %1, 行 %2  R %3  G %4  B %5")
                     .arg(seen.x())
                     .arg(seen.y())
                     .arg(RedOf(c))
                     .arg(GreenOf(c))
                     .arg(BlueOf(c));
  const TPixelRect& mark = image_->Mark();
  if (mark.Empty()) return text + QLatin1Char('\n') + QString::fromUtf8(kPickHint);
  const bool inMark =
      p.x() >= mark.left && p.x() < mark.left + mark.width && p.y() >= mark.top && p.y() < mark.top + mark.height;
  if (!inMark) return text;
  const TRegionLevels levels = SelectionLevels();
  const TPixelRect seenMark = image_->Orientation().SeenRect(mark, QSize(picture.Width(), picture.Height()));
  text += QStringLiteral("\n選択範囲 (%1, %2)–(%3, %4)  %5 画素")
              .arg(seenMark.left)
              .arg(seenMark.top)
              .arg(seenMark.left + seenMark.width - 1)
              .arg(seenMark.top + seenMark.height - 1)
              .arg(levels.count);
  text += QLatin1Char('\n') + Levels("平均", levels.Mean(0), levels.Mean(1), levels.Mean(2));
  text += QLatin1Char('\n') + Levels("最小", levels.lowest[0], levels.lowest[1], levels.lowest[2]);
  text += QLatin1Char('\n') + Levels("最大", levels.highest[0], levels.highest[1], levels.highest[2]);
  return text;
}

// ---- Compare ----

bool TPictureView::Comparing() const { return image_->ShowsOther(); }

// Shows the original picture's pixels in the control; the slots themselves stay as they are.
void TPictureView::BeginCompare() { image_->ShowInstead(*original_); }

void TPictureView::EndCompare() { image_->ShowOwn(); }

// A held key repeats: marked repeats are passed over, and a release followed at once by a press
// is a repeat the window system did not mark (X servers without detectable auto-repeat send
// such pairs), so a release ends the compare only when no press follows it within a moment.
void TPictureView::CompareKey(bool pressed, bool autoRepeat) {
  if (autoRepeat) return;
  if (pressed) {
    releaseTimer_.stop();
    if (!keyCompare_) {
      keyCompare_ = true;
      BeginCompare();
    }
  } else if (keyCompare_) {
    releaseTimer_.start();
  }
}

void TPictureView::CompareKeyReleased() {
  releaseTimer_.stop();
  if (!keyCompare_) return;
  keyCompare_ = false;
  if (!buttonCompare_) EndCompare();
}

// The compare key anywhere in the window, and the window losing the keyboard, which then cannot
// see the key's release.
bool TPictureView::WindowKeyEvent(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) {
    if (watched == area_->window()) Run([this] { CompareKeyReleased(); });
    return false;
  }
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != kCompareKey || key->modifiers() != Qt::NoModifier || !watched->isWidgetType() ||
      static_cast<QWidget*>(watched)->window() != area_->window()) {
    return false;
  }
  Run([&] { CompareKey(event->type() == QEvent::KeyPress, key->isAutoRepeat()); });
  return true;
}

// ---- Input ----

bool TPictureView::eventFilter(QObject* watched, QEvent* event) {
  if (WindowKeyEvent(watched, event)) return true;
  if (watched == viewport_ || (pictureArea_ != nullptr && watched == pictureArea_->viewport())) {
    if (event->type() != QEvent::Resize) return false;
    Run([&] {
      // The window's size sets the area's; the area's sets a fitted picture's.
      if (watched == viewport_ && InOwnArea()) {
        pictureArea_->LayOut();
        extentChanged_();
      }
      if (fitting_) Refit();
    });
    return false;
  }
  if (watched != image_) return false;

  bool handled = true;
  Run([&] {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A click that gave the picture the focus keeps the mark, unless it becomes a drag.
        const bool focusClick = std::exchange(focusClick_, false);
        if (mouse->button() == Qt::LeftButton) {
          selecting_ = true;
          patchDrag_ = (mouse->modifiers() & Qt::ShiftModifier) != 0;
          keepMark_ = focusClick && !patchDrag_;
          anchor_ = image_->PixelAt(mouse->position().toPoint());
          if (!keepMark_) Select(anchor_, anchor_);
        } else if (mouse->button() == Qt::MiddleButton) {
          buttonCompare_ = true;
          BeginCompare();
        } else {
          handled = false;
        }
        break;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (selecting_ && (mouse->buttons() & Qt::LeftButton)) {
          const QPoint pixel = image_->PixelAt(mouse->position().toPoint());
          if (keepMark_ && pixel == anchor_) break;
          keepMark_ = false;
          Select(anchor_, pixel);
        }
        break;
      }
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && selecting_) {
          selecting_ = false;
          const QPoint pixel = image_->PixelAt(mouse->position().toPoint());
          if (!(keepMark_ && pixel == anchor_)) Select(anchor_, pixel);
          keepMark_ = false;
          if (std::exchange(patchDrag_, false) && !Selection().Empty()) emit PatchDrawn(Selection());
        } else if (mouse->button() == Qt::MiddleButton) {
          buttonCompare_ = false;
          if (!keyCompare_) EndCompare();
        } else {
          handled = false;
        }
        break;
      }
      case QEvent::FocusIn:
        // The press that gave the focus follows this event.
        focusClick_ = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
        handled = false;
        break;
      case QEvent::FocusOut:
        focusClick_ = false;
        handled = false;
        break;
      case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier)) {
          handled = false;
          break;
        }
        const int delta = wheel->angleDelta().y();
        if (delta != 0) ZoomAround(wheel->position().toPoint(), std::pow(kWheelStep, delta / 120.0));
        break;
      }
      case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos());
        if (text.isEmpty()) {
          QToolTip::hideText();
        } else {
          // Shown until the cursor leaves the pixel, then asked for again.
          const QPoint p = image_->PixelAt(help->pos());
          QToolTip::showText(help->globalPos(), text, image_, image_->DrawnRect({p.x(), p.y(), 1, 1}));
        }
        break;
      }
      case QEvent::ContextMenu:
        menuPixel_ = image_->PixelAt(static_cast<QContextMenuEvent*>(event)->pos());
        menu_->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        break;
      default:
        handled = false;
        break;
    }
  });
  return handled;
}

}  // namespace detint
