// The main window's own layout: its fonts, labels sized to their texts, background, scroll range
// and outer size, fitted to the screen it opens on.
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "window/form1.h"

namespace detint {

QSize TForm1::AvailableScreenSize() const {
  const QScreen* shownOn = screen();
  if (shownOn == nullptr) shownOn = QGuiApplication::primaryScreen();
  if (shownOn == nullptr) return QSize(kOuterWidth, kOuterHeight);
  return shownOn->availableGeometry().size();
}

// Each control may carry its own character height in pixels; the others keep the window's.
void TForm1::ApplyFontHeights() {
  // Tahoma is rarely installed outside Windows. Its stand-ins keep the texts close to the sizes
  // the layout was made for: Liberation Sans (the widths of Arial) for Latin letters, and IPA P
  // Gothic, whose kana are proportional, for Japanese; Noto Sans CJK is the last resort.
  QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Liberation Sans"), QStringLiteral("IPAPGothic"),
                                                        QStringLiteral("Noto Sans CJK JP")});
  QList<QWidget*> widgets = findChildren<QWidget*>();
  widgets.prepend(this);
  for (QWidget* widget : widgets) {
    const QVariant height = widget->property("FontHeight");
    if (!height.isValid()) continue;
    QFont font = widget->font();
    font.setPixelSize(height.toInt());
    widget->setFont(font);
  }
}

namespace {

// True where a label reaches a control, or lies right against its left side.
bool TouchesControl(const QLabel* label, const QWidget* container) {
  const QRect reach = label->geometry().adjusted(0, 0, 1, 0);
  for (const QWidget* control : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control != label && !qobject_cast<const QLabel*>(control) && !control->isHidden() &&
        control->geometry().intersects(reach)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// A label sizes itself to its text: where the font in use needs more room than the stored width,
// the label grows to the right from its stored place, so that no text is cut off. Where it then
// reaches the control to its right, its letters move closer, a pixel at a time and at most two,
// until a pixel of background stays between them.
void TForm1::FitLabelsToText() {
  for (QLabel* label : ClientArea->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    const int stored = label->width();
    const auto fit = [label, stored] { label->resize(std::max(stored, label->sizeHint().width()), label->height()); };
    fit();
    if (label->width() == stored) continue;
    for (int spacing = -1; spacing >= -2 && TouchesControl(label, ClientArea); --spacing) {
      QFont font = label->font();
      font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
      label->setFont(font);
      fit();
    }
  }
}

// The window's background is the system's button-face colour, under the controls and beside a
// picture smaller than Image1.
void TForm1::UseButtonFaceBackground() {
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  viewport()->setBackgroundRole(QPalette::Window);
  viewport()->setAutoFillBackground(true);
}

// The scroll range reaches the right and bottom edges of the farthest visible control.
void TForm1::UpdateScrollExtent() {
  const QRect extent = ClientArea->childrenRect();
  ClientArea->resize(std::max(0, extent.x() + extent.width()), std::max(0, extent.y() + extent.height()));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      UpdateScrollExtent();
      break;
    default:
      break;
  }
  return QScrollArea::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  if (!outerSizeFitted_ && !isMinimized() && !isMaximized()) {
    outerSizeFitted_ = true;
    // The frame is known only once the window system has framed the window.
    QTimer::singleShot(0, this, &TForm1::FitOuterSize);
  }
}

// The stored size is the outer size: take the frame the window system added off the inside. On a
// screen smaller than that, the outer size is the screen's available area, and the window is
// moved where its frame lies inside it.
void TForm1::FitOuterSize() {
  const QSize frame = frameGeometry().size() - geometry().size();
  const QSize outer = QSize(kOuterWidth, kOuterHeight).boundedTo(AvailableScreenSize());
  if (frame.width() > 0 || frame.height() > 0 || outer != QSize(kOuterWidth, kOuterHeight)) {
    resize(outer - frame);
  }
  const QScreen* shownOn = screen();
  if (shownOn == nullptr) return;
  const QRect available = shownOn->availableGeometry();
  const QRect placed = frameGeometry();
  if (!available.contains(placed)) {
    // Towards the top left where the frame is larger than the area after all.
    const auto inside = [](int at, int low, int high) { return std::max(low, std::min(at, high)); };
    move(pos() + QPoint(inside(placed.x(), available.x(), available.right() + 1 - placed.width()) - placed.x(),
                        inside(placed.y(), available.y(), available.bottom() + 1 - placed.height()) - placed.y()));
  }
}

}  // namespace detint
