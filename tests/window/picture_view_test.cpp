// Tests of the picture as a workspace, in the real window: zoom, picked rectangles and their
// levels, the tooltip, the compare with the original picture, and dropped files.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>
#include <QtTest>

#include "shown_window.h"
#include "window/picture_area.h"
#include "window_harness.h"

using namespace detint;
using namespace detint::test;

namespace {

// 8 x 6 pixels whose three channels vary differently along columns and rows, so that a swapped
// channel, a transposed or shifted rectangle, or a rounding fault changes a mean.
TBitmap Gradient() {
  TBitmap picture(8, 6, 24);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 6; ++j) picture.SetPixel(i, j, MakeColor(20 * i + 3 * j, 40 * j + i, 255 - 10 * i - 10 * j));
  }
  return picture;
}

// width x width / 2 pixels: the left half red, the right half blue.
TBitmap Halves(int width = 40) {
  TBitmap picture(width, width / 2, 24);
  for (int i = 0; i < width; ++i) {
    for (int j = 0; j < width / 2; ++j)
      picture.SetPixel(i, j, i < width / 2 ? MakeColor(255, 0, 0) : MakeColor(0, 0, 255));
  }
  return picture;
}

// The shown window, with its file dialogs and error box replaced.
struct TShownWindow : TShownHarness {
  TPictureView& View() { return *form.PictureView(); }
  QString ToolTip(QPoint pos) {
    QHelpEvent help(QEvent::ToolTip, pos, form.Image1->mapToGlobal(pos));
    QApplication::sendEvent(form.Image1, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }
};

QRgb Rgb(TColor c) { return qRgb(RedOf(c), GreenOf(c), BlueOf(c)); }

const QStringList kPointFields{"Edit5",  "Edit6",  "Edit7",  "Edit10", "Edit11", "Edit12",
                               "Edit14", "Edit15", "Edit16", "Edit17", "Edit18", "Edit19"};

}  // namespace

class PictureViewTest : public QObject {
  Q_OBJECT

 private slots:
  void untouchedViewIsThePlainControl();
  void zoom_data();
  void zoom();
  void wheelZoomKeepsThePointUnderTheCursor();
  void zoomedPictureScrollsBesideTheControls();
  void viewStaysThroughCommands();
  void shortcutsWorkFromAField();
  void pick_data();
  void pick();
  void focusClickKeepsTheRectangle();
  void pickMenuNeedsARectangle();
  void toolTip_data();
  void toolTip();
  void compare_data();
  void compare();
  void heldCompareKeyStaysSteady_data();
  void heldCompareKeyStaysSteady();
  void drop_data();
  void drop();
};

// Nothing used: the sample picture sits in the stored 1169 x 825 control, drawn pixel for pixel.
void PictureViewTest::untouchedViewIsThePlainControl() {
  TShownWindow w;
  QCOMPARE(w.form.Image1->geometry(), QRect(464, 8, 1169, 825));
  QCOMPARE(w.View().Scale(), 1.0);
  QVERIFY(w.View().Selection().Empty());
  QVERIFY(!w.View().Comparing());
  const QImage drawn = w.Drawn();
  const TBitmap& sample = w.form.Image1->Picture();
  for (const QPoint p : {QPoint(0, 0), QPoint(1151, 767), QPoint(600, 300)}) {
    QCOMPARE(drawn.pixel(p), Rgb(sample.Pixel(p.x(), p.y())));
  }
}

void PictureViewTest::zoom_data() {
  QTest::addColumn<QString>("how");    // "wheel N", "fit" or "actual"
  QTest::addColumn<QSize>("size");     // Image1's size afterwards; empty: fitted to the window
  QTest::addColumn<QPoint>("redAt");   // a drawn pixel inside the left half
  QTest::addColumn<QPoint>("blueAt");  // a drawn pixel inside the right half
  QTest::newRow("wheel in one notch") << "wheel 1" << QSize(50, 25) << QPoint(5, 5) << QPoint(45, 20);
  QTest::newRow("wheel in three notches") << "wheel 3" << QSize(78, 39) << QPoint(35, 30) << QPoint(43, 5);
  QTest::newRow("wheel out two notches") << "wheel -2" << QSize(26, 13) << QPoint(3, 3) << QPoint(22, 9);
  QTest::newRow("fit to window") << "fit" << QSize() << QPoint(10, 10) << QPoint(-10, -10);
  QTest::newRow("actual size after a zoom") << "actual" << QSize(40, 20) << QPoint(19, 19) << QPoint(20, 0);
}

void PictureViewTest::zoom() {
  QFETCH(QString, how);
  QFETCH(QSize, size);
  QFETCH(QPoint, redAt);
  QFETCH(QPoint, blueAt);
  TShownWindow w;
  // Fitting a picture of 400 x 200 enlarges it less than the largest zoom.
  const TBitmap picture = Halves(how == "fit" ? 400 : 40);
  w.Load(w.WritePicture("halves.bmp", picture));
  QCOMPARE(w.form.Image1->size(), QSize(picture.Width(), picture.Height()));

  if (how.startsWith("wheel")) {
    w.Wheel(QPoint(0, 0), how.section(' ', 1).toInt());
  } else if (how == "fit") {
    w.View().FitAction()->trigger();
  } else {
    w.Wheel(QPoint(3, 3), 2);
    w.View().ActualSizeAction()->trigger();
  }
  QCOMPARE(w.boxes, QStringList());
  QApplication::processEvents();
  if (size.isEmpty()) {
    // Fitted: the whole picture inside the visible part, as large as it goes, shape kept.
    const QSize room = w.form.viewport()->size() - QSize(464 + 8, 8 + 8);
    size = w.form.Image1->size();
    QVERIFY2(size.width() <= room.width() && size.height() <= room.height(),
             qPrintable(QString("%1x%2").arg(size.width()).arg(size.height())));
    QVERIFY2(size.width() >= room.width() - 1 || size.height() >= room.height() - 1,
             qPrintable(
                 QString("%1x%2 in %3x%4").arg(size.width()).arg(size.height()).arg(room.width()).arg(room.height())));
    QVERIFY(qAbs(size.width() - 2 * size.height()) <= 2);
    QVERIFY(w.View().Fitting());
  }
  QCOMPARE(w.form.Image1->size(), size);
  const QImage drawn = w.Drawn();
  if (blueAt.x() < 0) blueAt += QPoint(size.width(), size.height());
  QCOMPARE(drawn.pixel(redAt), qRgb(255, 0, 0));
  QCOMPARE(drawn.pixel(blueAt), qRgb(0, 0, 255));
  if (how == "actual") {
    for (int i = 0; i < 40; ++i) QCOMPARE(drawn.pixel(i, 7), Rgb(w.form.Image1->Picture().Pixel(i, 7)));
  }
  // The slots are not touched by the view.
  for (TImage* image : {w.form.Image1, w.form.Image2, w.form.Image3})
    QCOMPARE(Fingerprint(image->Picture()), Fingerprint(picture));
}

// On a picture larger than the window, the picture point under the cursor stays under it.
void PictureViewTest::wheelZoomKeepsThePointUnderTheCursor() {
  TShownWindow w;
  w.Load(w.WritePicture("large.bmp", TBitmap(3000, 2000, 24)));
  w.form.horizontalScrollBar()->setValue(500);
  w.form.verticalScrollBar()->setValue(400);
  const QPoint cursor = w.form.Image1->mapFrom(w.form.viewport(), QPoint(900, 500));
  const QPoint onScreen = w.form.Image1->mapTo(w.form.viewport(), cursor);
  const QPoint pixel = w.form.Image1->PixelAt(cursor);
  for (int notches : {2, -3}) {
    const QPoint now = w.form.Image1->mapFrom(w.form.viewport(), onScreen);
    w.Wheel(now, notches);
    const QPoint after = w.form.Image1->mapFrom(w.form.viewport(), onScreen);
    QVERIFY((w.form.Image1->PixelAt(after) - pixel).manhattanLength() <= 2);
  }
  // Without Ctrl the wheel scrolls as before and the scale stays.
  const double scale = w.View().Scale();
  w.Wheel(QPoint(10, 10), 1, Qt::NoModifier);
  QCOMPARE(w.View().Scale(), scale);
}

// Zoomed, the picture scrolls in its own area: the wheel and its scroll bars move the picture and
// leave the controls where they are; actual size brings back the stored layout.
void PictureViewTest::zoomedPictureScrollsBesideTheControls() {
  TShownWindow w;
  w.Load(w.WritePicture("large.bmp", Halves(4000)));
  const QPoint button = w.form.Button9->mapTo(&w.form, QPoint(0, 0));
  w.Wheel(QPoint(1000, 500), 1);
  QVERIFY(w.View().InOwnArea());
  QScrollArea* area = w.View().Area();
  QCOMPARE(area->geometry().topLeft(), QPoint(464, 8));
  QCOMPARE(area->geometry().bottomRight() + QPoint(1, 1),
           QPoint(w.form.viewport()->width(), w.form.viewport()->height()));
  QVERIFY(area->horizontalScrollBar()->maximum() > 0 && area->verticalScrollBar()->maximum() > 0);
  QCOMPARE(w.form.horizontalScrollBar()->maximum(), 0);
  QCOMPARE(w.form.verticalScrollBar()->maximum(), 0);

  // The wheel without Ctrl scrolls the picture (Qt passes a wheel the picture does not take on to
  // the area it lies in); the buttons stay in view at their places.
  const int before = area->verticalScrollBar()->value();
  QWheelEvent wheel(QPointF(500, 300), area->viewport()->mapToGlobal(QPointF(500, 300)), QPoint(), QPoint(0, -360),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(area->viewport(), &wheel);
  QVERIFY(area->verticalScrollBar()->value() > before);
  area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
  QCOMPARE(w.form.Button9->mapTo(&w.form, QPoint(0, 0)), button);
  QCOMPARE(w.form.verticalScrollBar()->value(), 0);

  // Actual size: the control at its stored place in the window again, and the area gone.
  w.View().ActualSizeAction()->trigger();
  QVERIFY(!w.View().InOwnArea());
  QVERIFY(!area->isVisible());
  QCOMPARE(w.form.Image1->parentWidget(), w.form.ClientArea);
  QCOMPARE(w.form.Image1->geometry(), QRect(464, 8, 4000, 2000));
  QCOMPARE(w.form.ClientArea->size(), QSize(464 + 4000, 8 + 2000));
  QCOMPARE(w.boxes, QStringList());
}

// The chosen view stays through load, restore and a removal; a fitted view refits a new picture.
void PictureViewTest::viewStaysThroughCommands() {
  TShownWindow w;
  w.Load(w.WritePicture("halves.bmp", Halves()));
  w.Wheel(QPoint(0, 0), 1);
  QCOMPARE(w.form.Image1->size(), QSize(50, 25));
  w.Load(w.WritePicture("gradient.bmp", Gradient()));
  QCOMPARE(w.form.Image1->size(), QSize(10, 8));  // 8 x 6 at 1.25, rounded
  w.Press("Button5");
  w.Press("Button9");
  QCOMPARE(w.form.Image1->size(), QSize(10, 8));

  w.View().FitAction()->trigger();
  const QSize fitted = w.form.Image1->size();
  QVERIFY(fitted.width() > 100);
  w.Load(w.WritePicture("halves.bmp", Halves()));
  QVERIFY(w.View().Fitting());
  QVERIFY(w.form.Image1->size() != fitted);
  QVERIFY(qAbs(w.form.Image1->width() - 2 * w.form.Image1->height()) <= 2);
  w.Press("Button3");
  QVERIFY(w.View().Fitting());
  QCOMPARE(w.boxes, QStringList());
}

// Ctrl+0 and Ctrl+1 reach the view while a field has the focus, and type nothing into it.
void PictureViewTest::shortcutsWorkFromAField() {
  TShownWindow w;
  w.Load(w.WritePicture("halves.bmp", Halves()));
  QLineEdit* field = w.Field("Edit5");
  field->setFocus();
  QTest::keyClick(field, Qt::Key_0, Qt::ControlModifier);
  QVERIFY(w.View().Fitting());
  QVERIFY(w.form.Image1->width() > 40);
  QTest::keyClick(field, Qt::Key_1, Qt::ControlModifier);
  QVERIFY(!w.View().Fitting());
  QCOMPARE(w.form.Image1->size(), QSize(40, 20));
  QCOMPARE(field->text(), QString("255"));
}

void PictureViewTest::pick_data() {
  QTest::addColumn<QPoint>("from");   // where the left button goes down, in Image1 at actual size
  QTest::addColumn<QPoint>("to");     // where it comes up
  QTest::addColumn<QString>("rect");  // the marked rectangle, left top width height
  QTest::addColumn<QStringList>("mean");
  // Pixel (i, j) is R 20i + 3j, G 40j + i, B 255 - 10i - 10j.
  QTest::newRow("one pixel") << QPoint(2, 1) << QPoint(2, 1) << "2 1 1 1" << QStringList{"43", "42", "225"};
  // R 34.5 rounds down to the even 34, G 61.5 up to the even 62.
  QTest::newRow("a patch") << QPoint(1, 1) << QPoint(2, 2) << "1 1 2 2" << QStringList{"34", "62", "225"};
  QTest::newRow("dragged backwards") << QPoint(2, 2) << QPoint(1, 1) << "1 1 2 2" << QStringList{"34", "62", "225"};
  // R 77.5 rounds up to 78, G 103.5 up to 104.
  QTest::newRow("the whole picture") << QPoint(0, 0) << QPoint(7, 5) << "0 0 8 6" << QStringList{"78", "104", "195"};
  // Cut to the picture's last two columns and rows: R 143.5 up to 144, G 186.5 down to 186.
  QTest::newRow("leaving the picture") << QPoint(6, 4) << QPoint(40, 30) << "6 4 2 2"
                                       << QStringList{"144", "186", "145"};
  QTest::newRow("leaving it to the top left")
      << QPoint(1, 1) << QPoint(-9, -9) << "0 0 2 2" << QStringList{"12", "20", "245"};  // 11.5 up, 20.5 down
}

// Each of the four menu entries fills its own three fields with the mean, and nothing else changes.
void PictureViewTest::pick() {
  QFETCH(QPoint, from);
  QFETCH(QPoint, to);
  QFETCH(QString, rect);
  QFETCH(QStringList, mean);
  TShownWindow w;
  w.Load(w.WritePicture("gradient.bmp", Gradient()));
  w.Drag(from, to);
  const TPixelRect r = w.View().Selection();
  QCOMPARE(QString("%1 %2 %3 %4").arg(r.left).arg(r.top).arg(r.width).arg(r.height), rect);

  const TPictureView::TPointRow rows[] = {TPictureView::AdditiveWhite, TPictureView::AdditiveBlack,
                                          TPictureView::MultiplicativeWhite, TPictureView::MultiplicativeBlack};
  for (int k = 0; k < 4; ++k) {
    for (const QString& name : kPointFields) w.Field(name.toLatin1().constData())->setText("-1");
    const QStringList before = WindowState(w.form);
    w.View().PickAction(rows[k])->trigger();
    QStringList changes;
    for (int c = 0; c < 3; ++c) changes << kPointFields[3 * k + c] + "=" + mean[c];
    QCOMPARE(WindowState(w.form), WithChanges(before, changes));
  }
  QCOMPARE(w.boxes, QStringList());
  // The rectangle stays drawn: an outline of white and black just outside its pixels, which show
  // as they are.
  const QImage drawn = w.Drawn();
  const QRect outline = w.form.Image1->DrawnRect(r).adjusted(-1, -1, 1, 1);
  if (outline.left() >= 0 && outline.top() >= 0 && outline.right() < 8 && outline.bottom() < 6) {
    for (const QPoint p : {outline.topLeft(), outline.bottomRight()}) {
      QVERIFY(drawn.pixel(p) == qRgb(255, 255, 255) || drawn.pixel(p) == qRgb(0, 0, 0));
    }
  }
  QCOMPARE(drawn.pixel(r.left, r.top), Rgb(Gradient().Pixel(r.left, r.top)));
}

// Without a rectangle the pick entries cannot be chosen and say how to mark one; the zoom entries,
// the compare note and the file commands with their keys are there. The cursor over the picture
// is a cross-hair.
void PictureViewTest::pickMenuNeedsARectangle() {
  TShownWindow w;
  const auto menuTexts = [&] {
    QStringList texts;
    for (QAction* action : w.View().ContextMenu()->actions()) {
      if (action->isSeparator()) continue;
      texts << action->text() + (action->shortcut().isEmpty() ? "" : " " + action->shortcut().toString()) +
                   (action->isEnabled() ? "" : " (disabled)");
    }
    return texts;
  };
  const QString how = "（画像の上をドラッグして範囲を選んでください）";
  QCOMPARE(
      menuTexts(),
      (QStringList{"ウィンドウに合わせる Ctrl+0", "実寸表示 Ctrl+1", "加法の白の点（max）に設定" + how + " (disabled)",
                   "加法の黒の点（min）に設定" + how + " (disabled)", "乗法の白の点（max）に設定" + how + " (disabled)",
                   "乗法の黒の点（min）に設定" + how + " (disabled)",
                   "元の画像を表示：中ボタンか F2 キーを押している間 (disabled)", "点の検出",
                   "画像ファイルの読み込み Ctrl+O", "変換後の画像を名前を付けて保存 Ctrl+S",
                   "他の形式の画像を開く… Ctrl+Shift+O", "他の形式で保存… Ctrl+Shift+S", "close Ctrl+Q"}));
  QCOMPARE(w.form.Image1->cursor().shape(), Qt::CrossCursor);
  w.Drag(QPoint(1, 1), QPoint(2, 2));
  QCOMPARE(menuTexts().mid(2, 4), (QStringList{"加法の白の点（max）に設定", "加法の黒の点（min）に設定",
                                               "乗法の白の点（max）に設定", "乗法の黒の点（min）に設定"}));
  w.View().Select(QPoint(-1, -1), QPoint(-1, -1));
  const QStringList before = WindowState(w.form);
  w.View().PickAction(TPictureView::AdditiveWhite)->trigger();
  QCOMPARE(WindowState(w.form), before);
  // A click in the stored control's margin, beyond the sample picture, marks nothing.
  w.Drag(QPoint(1160, 800), QPoint(1165, 810));
  QVERIFY(w.View().Selection().Empty());
  QVERIFY(!w.View().PickAction(TPictureView::AdditiveWhite)->isEnabled());
}

void PictureViewTest::toolTip_data() {
  QTest::addColumn<int>("notches");  // wheel zoom before, 0 for actual size
  QTest::addColumn<QPoint>("pos");
  QTest::addColumn<QString>("expected");
  QTest::newRow("a pixel outside the rectangle") << 0 << QPoint(7, 0) << "列 7, 行 0  R 140  G 7  B 185";
  QTest::newRow("a pixel of the rectangle")
      << 0 << QPoint(2, 2)
      << "列 2, 行 2  R 46  G 82  B 215\n選択範囲 (1, 1)–(2, 2)  4 画素\n平均  R 34  G 62  B 225\n"
         "最小  R 23  G 41  B 215\n最大  R 46  G 82  B 235";
  // Three notches: 1.953125 times, so control pixel 9 shows picture pixel 4.
  QTest::newRow("zoomed in, nothing marked")
      << 3 << QPoint(9, 1)
      << "列 4, 行 0  R 80  G 4  B 215\n"
         "画像の上をドラッグして範囲を選ぶと、右クリックのメニューで白や黒の点に設定できます";
  QTest::newRow("beside the picture") << 0 << QPoint(8, 3) << "";
}

void PictureViewTest::toolTip() {
  QFETCH(int, notches);
  QFETCH(QPoint, pos);
  QFETCH(QString, expected);
  TShownWindow w;
  w.Load(w.WritePicture("gradient.bmp", Gradient()));
  w.form.Image1->resize(20, 20);  // room beside the picture, as the stored control has
  w.Drag(QPoint(1, 1), QPoint(2, 2));
  if (notches != 0) {
    w.View().Select(QPoint(-1, -1), QPoint(-1, -1));
    w.Wheel(QPoint(0, 0), notches);
  }
  QCOMPARE(w.ToolTip(pos), expected);
}

void PictureViewTest::compare_data() {
  QTest::addColumn<bool>("byKey");
  QTest::newRow("middle button") << false;
  QTest::newRow("F2 key") << true;
}

// While held, the original picture is drawn; released, the displayed one again. No slot changes.
void PictureViewTest::compare() {
  QFETCH(bool, byKey);
  TShownWindow w;
  w.Load(w.WritePicture("gradient.bmp", Gradient()));
  for (const char* entry : {"Edit5=230", "Edit6=220", "Edit7=200", "Edit10=60", "Edit11=50", "Edit12=40"}) {
    const QString e = QString::fromLatin1(entry);
    w.Field(e.section('=', 0, 0).toLatin1().constData())->setText(e.section('=', 1));
  }
  w.Press("Button9");
  const TColor corrected = w.form.Image1->Picture().Pixel(4, 3);
  QVERIFY(corrected != Gradient().Pixel(4, 3));
  const QStringList state = WindowState(w.form);

  QTest::mouseClick(w.form.Image1, Qt::LeftButton, {}, QPoint(5, 5));  // focus for the key
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.form.Image1));
  if (byKey) {
    QTest::keyPress(w.form.Image1, Qt::Key_F2);
  } else {
    QTest::mousePress(w.form.Image1, Qt::MiddleButton, {}, QPoint(5, 5));
  }
  QVERIFY(w.View().Comparing());
  QCOMPARE(w.Drawn().pixel(4, 3), Rgb(Gradient().Pixel(4, 3)));
  QCOMPARE(WindowState(w.form), state);
  if (byKey) {
    QTest::keyRelease(w.form.Image1, Qt::Key_F2);
  } else {
    QTest::mouseRelease(w.form.Image1, Qt::MiddleButton, {}, QPoint(5, 5));
  }
  QTRY_VERIFY(!w.View().Comparing());
  QCOMPARE(w.Drawn().pixel(4, 3), Rgb(corrected));
  QCOMPARE(WindowState(w.form), state);
  QCOMPARE(w.boxes, QStringList());
}

void PictureViewTest::heldCompareKeyStaysSteady_data() {
  QTest::addColumn<bool>("markedRepeats");  // whether the window system marks the repeats
  QTest::newRow("repeats marked") << true;
  QTest::newRow("repeats as plain release and press pairs") << false;
}

// F2 held while a field has the focus: the original stays on show through every repeat, the
// field gets no text, and the release brings the displayed picture back.
void PictureViewTest::heldCompareKeyStaysSteady() {
  QFETCH(bool, markedRepeats);
  TShownWindow w;
  w.Load(w.WritePicture("gradient.bmp", Gradient()));
  QLineEdit* field = w.Field("Edit5");
  field->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
  const auto key = [&](QEvent::Type type, bool repeat) {
    QKeyEvent event(type, Qt::Key_F2, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(field, &event);
  };
  key(QEvent::KeyPress, false);
  QVERIFY(w.View().Comparing());
  for (int k = 0; k < 20; ++k) {
    key(QEvent::KeyRelease, markedRepeats);
    QVERIFY(w.View().Comparing());
    key(QEvent::KeyPress, markedRepeats);
    QVERIFY(w.View().Comparing());
    QTest::qWait(5);
    QVERIFY(w.View().Comparing());
  }
  key(QEvent::KeyRelease, false);
  QTRY_VERIFY(!w.View().Comparing());
  QCOMPARE(field->text(), QString("255"));
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
}

// A click that gives the picture the focus keeps the marked rectangle; the next click marks one
// pixel, and a drag that starts with the focus click marks its rectangle.
void PictureViewTest::focusClickKeepsTheRectangle() {
  TShownWindow w;
  w.Load(w.WritePicture("gradient.bmp", Gradient()));
  w.Drag(QPoint(1, 1), QPoint(3, 2));
  const auto rect = [&] {
    const TPixelRect r = w.View().Selection();
    return QString("%1 %2 %3 %4").arg(r.left).arg(r.top).arg(r.width).arg(r.height);
  };
  QCOMPARE(rect(), "1 1 3 2");
  w.Field("Edit5")->setFocus();
  QTRY_VERIFY(!w.form.Image1->hasFocus());
  QTest::mouseClick(w.form.Image1, Qt::LeftButton, {}, QPoint(5, 4));
  QVERIFY(w.form.Image1->hasFocus());
  QCOMPARE(rect(), "1 1 3 2");
  QTest::mouseClick(w.form.Image1, Qt::LeftButton, {}, QPoint(5, 4));
  QCOMPARE(rect(), "5 4 1 1");

  w.Field("Edit5")->setFocus();
  QTRY_VERIFY(!w.form.Image1->hasFocus());
  QTest::mousePress(w.form.Image1, Qt::LeftButton, {}, QPoint(1, 1));
  QTest::mouseMove(w.form.Image1, QPoint(3, 4));
  QTest::mouseRelease(w.form.Image1, Qt::LeftButton, {}, QPoint(3, 4));
  QCOMPARE(rect(), "1 1 3 4");
}

void PictureViewTest::drop_data() {
  QTest::addColumn<QStringList>("files");  // names in the harness folder; "" for a text drag
  QTest::addColumn<bool>("loaded");
  QTest::addColumn<QString>("box");  // %1 the full path of the first file
  QTest::newRow("one picture") << QStringList{"gradient.bmp"} << true << "";
  QTest::newRow("a missing file") << QStringList{"missing.bmp"} << false << "ファイル %1 は開けません。 %2 ";
  QTest::newRow("two pictures") << QStringList{"gradient.bmp", "halves.bmp"} << false
                                << "画像ファイルは一つずつドロップしてください.";
  QTest::newRow("text, not a file") << QStringList{""} << false << "";
}

// One dropped file runs the load with its name and the load's errors; several are refused.
void PictureViewTest::drop() {
  QFETCH(QStringList, files);
  QFETCH(bool, loaded);
  QFETCH(QString, box);
  TShownWindow w;
  w.WritePicture("gradient.bmp", Gradient());
  w.WritePicture("halves.bmp", Halves());
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& name : files) urls << QUrl::fromLocalFile(w.Path(name));
  if (files == QStringList{""}) {
    data.setText("gradient.bmp");
  } else {
    data.setUrls(urls);
  }
  const QStringList before = WindowState(w.form);
  const QPoint at = w.form.viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.form.viewport(), &enter);
  QCOMPARE(enter.isAccepted(), files != QStringList{""});
  if (enter.isAccepted()) {
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.form.viewport(), &drop);
    // The drop is acknowledged before any box, so that the dragging program is not held.
    QVERIFY(drop.isAccepted());
    QCOMPARE(w.boxes, QStringList());
    QCOMPARE(WindowState(w.form), before);
    QApplication::processEvents();
  }
  if (loaded) {
    QCOMPARE(Fingerprint(w.form.Image2->Picture()), Fingerprint(Gradient()));
    QCOMPARE(w.form.Image1->size(), QSize(8, 6));
  } else {
    QCOMPARE(WindowState(w.form), before);
  }
  if (box.contains("%2")) {
    QCOMPARE(w.boxes.size(), 1);
    QVERIFY2(w.boxes[0].startsWith(QString("ファイル %1 は開けません。").arg(QDir::cleanPath(w.Path(files[0])))),
             qPrintable(w.boxes[0]));
  } else {
    QCOMPARE(w.boxes, box.isEmpty() ? QStringList() : QStringList{box});
  }
}

QTEST_MAIN(PictureViewTest)
#include "picture_view_test.moc"
