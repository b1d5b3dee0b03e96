// The picture as a workspace: zoom, the picked rectangle with its levels, and the compare.
#include "window/picture_view.h"

#include <QAbstractScrollArea>
#include <QAction>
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

#include "window/controls.h"
#include "window/error_display.h"

namespace detint {

namespace {

QString Levels(const char* name, int r, int g, int b) {
  return QStringLiteral("%1  R %2  G %3  B %4").arg(QString::fromUtf8(name)).arg(r).arg(g).arg(b);
}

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

  const char* const pickTexts[] = {"加法の白の点（max）に設定", "加法の黒の点（min）に設定",
                                   "乗法の白の点（max）に設定", "乗法の黒の点（min）に設定"};
  for (int row = 0; row < 4; ++row) {
    pickActions_[row] = new QAction(QString::fromUtf8(pickTexts[row]), this);
    pickActions_[row]->setEnabled(false);
    connect(pickActions_[row], &QAction::triggered, this,
            [this, row] { Run([this, row] { Pick(static_cast<TPointRow>(row)); }); });
  }

  menu_->addAction(fitAction_);
  menu_->addAction(actualAction_);
  menu_->addSeparator();
  for (QAction* action : pickActions_) menu_->addAction(action);
  menu_->addSeparator();
  // A note, not a command: the compare works while the button or the key is held.
  QAction* compareNote = menu_->addAction(QStringLiteral("元の画像を表示：中ボタンか F2 キーを押している間"));
  compareNote->setEnabled(false);

  // A click on the picture gives it the focus, so that the compare key reaches it; the tab
  // order stays as it was.
  image_->setFocusPolicy(Qt::ClickFocus);
  image_->installEventFilter(this);
  viewport_->installEventFilter(this);
}

void TPictureView::Detach() {
  image_->removeEventFilter(this);
  viewport_->removeEventFilter(this);
}

void TPictureView::Run(const std::function<void()>& command) { RunCommand(area_, command); }

// ---- Zoom ----

double TPictureView::Scale() const { return image_->Scale(); }

void TPictureView::ApplyScale(double scale) {
  image_->SetScale(scale);
  image_->resize(image_->ScaledSize());
  extentChanged_();
}

// The largest scale at which the whole picture fits in the visible part of the window right of
// and under the picture control's place.
double TPictureView::FitScale() const {
  const TPicture& picture = image_->Picture();
  if (picture.Width() <= 0 || picture.Height() <= 0) return 1.0;
  const QSize visible = area_->viewport()->size();
  const int width = visible.width() - image_->x() - kFitMargin;
  const int height = visible.height() - image_->y() - kFitMargin;
  if (width <= 0 || height <= 0) return kMinScale;
  const double scale = std::min(double(width) / picture.Width(), double(height) / picture.Height());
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
  Refit();
}

void TPictureView::ActualSize() {
  fitting_ = false;
  ApplyScale(1.0);
}

void TPictureView::ZoomAround(QPoint pos, double factor) {
  const QSize before = image_->ScaledSize();
  if (before.isEmpty()) return;
  const double scale = std::clamp(Scale() * factor, kMinScale, kMaxScale);
  if (scale == Scale()) return;
  // Where pos lies on the picture, as a fraction of its drawn size, and where it is on screen.
  const double fx = double(pos.x()) / before.width();
  const double fy = double(pos.y()) / before.height();
  const QPoint onScreen = image_->mapTo(area_->viewport(), pos);
  fitting_ = false;
  ApplyScale(scale);
  const QSize after = image_->ScaledSize();
  const QPoint target =
      image_->pos() + QPoint(int(std::lround(fx * after.width())), int(std::lround(fy * after.height())));
  area_->horizontalScrollBar()->setValue(target.x() - onScreen.x());
  area_->verticalScrollBar()->setValue(target.y() - onScreen.y());
}

void TPictureView::NewPictureShown() {
  buttonCompare_ = keyCompare_ = false;
  EndCompare();
  const TPixelRect mark = image_->Mark();
  if (!mark.Empty()) {
    Select(QPoint(mark.left, mark.top), QPoint(mark.left + mark.width - 1, mark.top + mark.height - 1));
  }
  if (fitting_) {
    Refit();
  } else if (Scale() != 1.0) {
    ApplyScale(Scale());
  }
}

// ---- Picking ----

const TPixelRect& TPictureView::Selection() const { return image_->Mark(); }

void TPictureView::Select(QPoint from, QPoint to) {
  const TPicture& picture = image_->Picture();
  image_->SetMark(SpannedRect(from.x(), from.y(), to.x(), to.y(), picture.Width(), picture.Height()));
  for (QAction* action : pickActions_) action->setEnabled(!image_->Mark().Empty());
}

TRegionLevels TPictureView::SelectionLevels() const {
  const TPixelRect& mark = image_->Mark();
  if (!levelsValid_ || levelsRect_ != mark || levelsChanges_ != image_->Changes()) {
    levels_ = RegionLevels(image_->Picture(), mark);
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
  emit PointPicked(row, {levels.Mean(0), levels.Mean(1), levels.Mean(2)});
}

QString TPictureView::ToolTipAt(QPoint pos) const {
  const TPicture& picture = image_->Picture();
  const QPoint p = image_->PixelAt(pos);
  if (p.x() < 0 || p.y() < 0 || p.x() >= picture.Width() || p.y() >= picture.Height()) return QString();
  const TColor c = picture.Pixel(p.x(), p.y());
  QString text = QStringLiteral("列 %1, 行 %2  R %3  G %4  B %5")
                     .arg(p.x())
                     .arg(p.y())
                     .arg(RedOf(c))
                     .arg(GreenOf(c))
                     .arg(BlueOf(c));
  const TPixelRect& mark = image_->Mark();
  const bool inMark =
      p.x() >= mark.left && p.x() < mark.left + mark.width && p.y() >= mark.top && p.y() < mark.top + mark.height;
  if (!inMark) return text;
  const TRegionLevels levels = SelectionLevels();
  text += QStringLiteral("\n選択範囲 (%1, %2)–(%3, %4)  %5 画素")
              .arg(mark.left)
              .arg(mark.top)
              .arg(mark.left + mark.width - 1)
              .arg(mark.top + mark.height - 1)
              .arg(levels.count);
  text += QLatin1Char('\n') + Levels("平均", levels.Mean(0), levels.Mean(1), levels.Mean(2));
  text += QLatin1Char('\n') + Levels("最小", levels.lowest[0], levels.lowest[1], levels.lowest[2]);
  text += QLatin1Char('\n') + Levels("最大", levels.highest[0], levels.highest[1], levels.highest[2]);
  return text;
}

// ---- Compare ----

bool TPictureView::Comparing() const { return image_->ShowsOther(); }

// Shows the original picture's pixels in the control; the slots themselves stay as they are.
void TPictureView::BeginCompare() { image_->ShowInstead(original_->Picture()); }

void TPictureView::EndCompare() { image_->ShowOwn(); }

// ---- Input ----

bool TPictureView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_) {
    if (event->type() == QEvent::Resize && fitting_) Run([this] { Refit(); });
    return false;
  }
  if (watched != image_) return false;

  bool handled = true;
  Run([&] {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
          selecting_ = true;
          anchor_ = image_->PixelAt(mouse->position().toPoint());
          Select(anchor_, anchor_);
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
        if (selecting_ && (mouse->buttons() & Qt::LeftButton))
          Select(anchor_, image_->PixelAt(mouse->position().toPoint()));
        break;
      }
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && selecting_) {
          selecting_ = false;
          Select(anchor_, image_->PixelAt(mouse->position().toPoint()));
        } else if (mouse->button() == Qt::MiddleButton) {
          buttonCompare_ = false;
          if (!keyCompare_) EndCompare();
        } else {
          handled = false;
        }
        break;
      }
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != kCompareKey || key->modifiers() != Qt::NoModifier) {
          handled = false;
          break;
        }
        // A held key repeats press and release pairs; only the first press and the last release count.
        if (key->isAutoRepeat()) break;
        keyCompare_ = event->type() == QEvent::KeyPress;
        if (keyCompare_) {
          BeginCompare();
        } else if (!buttonCompare_) {
          EndCompare();
        }
        break;
      }
      case QEvent::FocusOut:
        // The key's release goes elsewhere once the focus has left.
        if (keyCompare_ && !buttonCompare_) EndCompare();
        keyCompare_ = false;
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
