// The main window: builds the stored form, applies its fonts and background, wires the handlers.
#include "window/form1.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>

#include "window/error_display.h"
#include "resources/sample_picture.h"

namespace detint {

TForm1::TForm1(QWidget* parent) : QScrollArea(parent) {
  setupUi(this);
  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));

  ApplyFontHeights();
  FitLabelsToText();
  UseButtonFaceBackground();

  const TPicture sample = SamplePicture();
  Image1->SetPicture(sample);
  Image2->SetPicture(sample);
  Image3->SetPicture(sample);

  // The scroll range follows the controls' extent, which changes when Image1 is resized.
  for (QObject* child : ClientArea->children()) {
    if (child->isWidgetType()) child->installEventFilter(this);
  }
  UpdateScrollExtent();

  ConnectClick(Button1, &TForm1::Button1Click);
  ConnectClick(Button2, &TForm1::Button2Click);
  ConnectClick(Button3, &TForm1::Button3Click);
  ConnectClick(Button4, &TForm1::Button4Click);
  ConnectClick(Button5, &TForm1::Button5Click);
  ConnectClick(Button6, &TForm1::Button6Click);
  ConnectClick(Button7, &TForm1::Button7Click);
  ConnectClick(Button8, &TForm1::Button8Click);
  ConnectClick(Button9, &TForm1::Button9Click);
  ConnectClick(Button10, &TForm1::Button10Click);
  connect(RadioGroup1, &TRadioGroup::Click, this,
          [this] { RunCommand(this, [this] { RadioGroup1Click(RadioGroup1); }); });

  // The first control of the tab order has the focus when the window opens.
  Button2->setFocus();
}

void TForm1::ConnectClick(QPushButton* button, void (TForm1::*handler)(QObject*)) {
  connect(button, &QPushButton::clicked, this,
          [this, button, handler] { RunCommand(this, [&] { (this->*handler)(button); }); });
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

// A label sizes itself to its text: where the font in use needs more room than the stored width,
// the label grows to the right from its stored place, so that no text is cut off.
void TForm1::FitLabelsToText() {
  for (QLabel* label : ClientArea->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    const int needed = label->sizeHint().width();
    if (needed > label->width()) label->resize(needed, label->height());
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

// The stored size is the outer size: take the frame the window system added off the inside.
void TForm1::FitOuterSize() {
  const QSize frame = frameGeometry().size() - geometry().size();
  if (frame.width() > 0 || frame.height() > 0) resize(kOuterWidth - frame.width(), kOuterHeight - frame.height());
}

// ---- Handlers ----

void TForm1::RadioGroup1Click(QObject* /*Sender*/) {
  // Item 0 is the measured-gamma model, item 1 sRGB; each enables its own pair of removals.
  const bool measuredGamma = RadioGroup1->ItemIndex() == 0;
  Button6->setEnabled(measuredGamma);
  Button7->setEnabled(measuredGamma);
  Button9->setEnabled(!measuredGamma);
  Button10->setEnabled(!measuredGamma);
}

void TForm1::Button4Click(QObject* /*Sender*/) {
  // As the window's own close button: the main window closing ends the event loop.
  close();
}

// The file and colour commands.
void TForm1::Button1Click(QObject* /*Sender*/) {}
void TForm1::Button2Click(QObject* /*Sender*/) {}
void TForm1::Button3Click(QObject* /*Sender*/) {}
void TForm1::Button5Click(QObject* /*Sender*/) {}
void TForm1::Button6Click(QObject* /*Sender*/) {}
void TForm1::Button7Click(QObject* /*Sender*/) {}
void TForm1::Button8Click(QObject* /*Sender*/) {}
void TForm1::Button9Click(QObject* /*Sender*/) {}
void TForm1::Button10Click(QObject* /*Sender*/) {}

}  // namespace detint
