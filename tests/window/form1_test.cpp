// Tests of the main window: every control as stored, the start-up state, the model choice, closing.
#include "window/form1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "fields/defaults.h"

using detint::TForm1;

namespace {

// Rows are filled by position, so a new or moved field shifts the values of all rows in kControls.
// A null geometry marks a component that is not a widget, and controls() then expects it to be a
// child of the form instead of ClientArea.
struct ControlRow {
  const char* name;
  const char* className;
  QRect geometry;  // left, top, width, height in the client area; null for the dialogs
  const char* text;
  int fontHeight;  // pixels; 0 where the component has no font
  int tab;         // place in the tab order, -1 for none
  bool enabled;
  bool visible;
};

// Every component of the window as the stored form gives it.
const ControlRow kControls[] = {
    {"Label8", "QLabel", {37, 14, 118, 19}, "推定された加法色", 16, -1, true, true},
    {"Shape1", "detint::TShape", {50, 39, 90, 31}, "", 11, -1, true, true},
    {"Label1", "QLabel", {34, 76, 10, 19}, "R", 16, -1, true, true},
    {"Label2", "QLabel", {87, 76, 11, 19}, "G", 16, -1, true, true},
    {"Label3", "QLabel", {146, 76, 9, 19}, "B", 16, -1, true, true},
    {"Edit1", "QLineEdit", {12, 101, 49, 27}, "?", 16, 1, true, true},
    {"Edit2", "QLineEdit", {67, 101, 49, 27}, "?", 16, 5, true, true},
    {"Edit3", "QLineEdit", {122, 101, 49, 27}, "?", 16, 6, true, true},
    {"Label5", "QLabel", {12, 149, 179, 19}, "推定された加法色の透明度", 16, -1, true, true},
    {"Edit4", "QLineEdit", {66, 174, 52, 27}, "?", 16, 4, true, true},
    {"Label4", "QLabel", {124, 174, 16, 19}, "%", 16, -1, true, true},
    {"Label9", "QLabel", {73, 218, 10, 19}, "R", 16, -1, true, true},
    {"Label10", "QLabel", {126, 218, 11, 19}, "G", 16, -1, true, true},
    {"Label11", "QLabel", {185, 218, 9, 19}, "B", 16, -1, true, true},
    {"Label12", "QLabel", {15, 246, 30, 19}, "max", 16, -1, true, true},
    {"Edit5", "QLineEdit", {51, 243, 50, 27}, "255", 16, 9, true, true},
    {"Edit6", "QLineEdit", {106, 243, 49, 27}, "255", 16, 10, true, true},
    {"Edit7", "QLineEdit", {161, 243, 49, 27}, "255", 16, 11, true, true},
    {"Label13", "QLabel", {15, 279, 27, 19}, "min", 16, -1, true, true},
    {"Edit10", "QLineEdit", {51, 276, 50, 27}, "0", 16, 12, true, true},
    {"Edit11", "QLineEdit", {106, 276, 49, 27}, "0", 16, 13, true, true},
    {"Edit12", "QLineEdit", {161, 276, 49, 27}, "0", 16, 14, true, true},
    {"Button3", "QPushButton", {23, 309, 187, 33}, "白と黒に相当する色を自動で求める", 11, 8, true, true},
    {"Label14", "QLabel", {46, 348, 138, 13}, "手動で入力することもできる。", 11, -1, true, true},
    {"Label18", "QLabel", {276, 14, 118, 19}, "推定された乗法色", 16, -1, true, true},
    {"Shape2", "detint::TShape", {289, 39, 90, 31}, "", 11, -1, true, true},
    {"Label15", "QLabel", {272, 76, 10, 19}, "R", 16, -1, true, true},
    {"Label16", "QLabel", {325, 76, 11, 19}, "G", 16, -1, true, true},
    {"Label17", "QLabel", {384, 76, 9, 19}, "B", 16, -1, true, true},
    {"Edit8", "QLineEdit", {250, 101, 49, 27}, "?", 16, 17, true, true},
    {"Edit9", "QLineEdit", {305, 101, 49, 27}, "?", 16, 18, true, true},
    {"Edit13", "QLineEdit", {360, 101, 49, 27}, "?", 16, 19, true, true},
    {"Label26", "QLabel", {250, 149, 179, 19}, "推定された乗法色の透明度", 16, -1, true, true},
    {"Edit20", "QLineEdit", {304, 174, 52, 27}, "?", 16, 27, true, true},
    {"Label25", "QLabel", {362, 174, 16, 19}, "%", 16, -1, true, true},
    {"Label19", "QLabel", {300, 218, 10, 19}, "R", 16, -1, true, true},
    {"Label20", "QLabel", {353, 218, 11, 19}, "G", 16, -1, true, true},
    {"Label21", "QLabel", {412, 218, 9, 19}, "B", 16, -1, true, true},
    {"Label22", "QLabel", {242, 246, 30, 19}, "max", 16, -1, true, true},
    {"Edit14", "QLineEdit", {278, 243, 50, 27}, "255", 16, 21, true, true},
    {"Edit15", "QLineEdit", {333, 243, 49, 27}, "255", 16, 22, true, true},
    {"Edit16", "QLineEdit", {388, 243, 49, 27}, "255", 16, 23, true, true},
    {"Label23", "QLabel", {242, 279, 27, 19}, "min", 16, -1, true, true},
    {"Edit17", "QLineEdit", {278, 276, 50, 27}, "0", 16, 24, true, true},
    {"Edit18", "QLineEdit", {333, 276, 49, 27}, "0", 16, 25, true, true},
    {"Edit19", "QLineEdit", {388, 276, 49, 27}, "0", 16, 26, true, true},
    {"Button8", "QPushButton", {250, 309, 187, 33}, "白と黒に相当する色を自動で求める", 11, 20, true, true},
    {"Label24", "QLabel", {242, 348, 214, 13}, "自分で測定して手動で入力することもできる。", 11, -1, true, true},
    {"Label27", "QLabel", {135, 387, 10, 19}, "R", 16, -1, true, true},
    {"Label28", "QLabel", {225, 387, 11, 19}, "G", 16, -1, true, true},
    {"Label29", "QLabel", {320, 387, 9, 19}, "B", 16, -1, true, true},
    {"Label30", "QLabel", {39, 415, 53, 19}, "ガンマ値", 16, -1, true, true},
    {"Edit21", "QLineEdit", {98, 412, 86, 27}, "2.02334", 16, 28, true, true},
    {"Edit22", "QLineEdit", {188, 412, 86, 27}, "2.126775", 16, 29, true, true},
    {"Edit23", "QLineEdit", {280, 412, 86, 27}, "1.970057", 16, 30, true, true},
    {"Label31", "QLabel", {31, 453, 64, 19}, "最大輝度", 16, -1, true, true},
    {"Label32", "QLabel", {31, 486, 104, 19}, "（値255の輝度）", 16, -1, true, true},
    {"Edit24", "QLineEdit", {98, 453, 86, 27}, "61.3", 16, 31, true, true},
    {"Edit25", "QLineEdit", {188, 453, 86, 27}, "147.26", 16, 32, true, true},
    {"Edit26", "QLineEdit", {280, 453, 86, 27}, "11.52", 16, 33, true, true},
    {"Button6", "QPushButton", {29, 519, 176, 41}, "加法変換の逆演算実行", 11, 15, false, true},
    {"Button7", "QPushButton", {231, 519, 178, 42}, "乗法変換の逆演算実行", 11, 16, false, true},
    {"Button9", "QPushButton", {29, 566, 177, 43}, "sRGBで加法変換の逆演算", 11, 34, true, true},
    {"Button10", "QPushButton", {231, 567, 178, 42}, "sRGBで乗法変換の逆演算", 11, 35, true, true},
    {"Button2", "QPushButton", {46, 633, 176, 33}, "画像ファイルの読み込み", 12, 0, true, true},
    {"Label7", "QLabel", {81, 672, 103, 13}, "BMPファイルのみです。", 11, -1, true, true},
    {"Button5", "QPushButton", {46, 703, 176, 33}, "元の画像に戻す", 11, 7, true, true},
    {"Button1", "QPushButton", {46, 761, 178, 34}, "変換後の画像を名前を付けて保存", 11, 3, true, true},
    {"Label6", "QLabel", {82, 798, 103, 13}, "BMPファイルのみです。", 11, -1, true, true},
    {"Button4", "QPushButton", {45, 835, 179, 33}, "close", 13, 2, true, true},
    {"RadioGroup1", "detint::TRadioGroup", {252, 633, 185, 105}, "ガンマ値の選択", 11, 36, true, true},
    {"Image1", "detint::TImage", {464, 8, 1169, 825}, "", 11, -1, true, true},
    {"Image2", "detint::TImage", {1119, 111, 105, 105}, "", 11, -1, true, false},
    {"Image3", "detint::TImage", {1119, 252, 105, 105}, "", 11, -1, true, false},
    {"OpenDialog1", "detint::TOpenDialog", QRect(), "", 0, -1, true, true},
    {"SaveDialog1", "detint::TSaveDialog", QRect(), "", 0, -1, true, true},
};

// FieldsAndSwatches() dereferences the result of each lookup without a null check, so every name
// here must belong to a QLineEdit of the form.
const char* const kEdits[] = {"Edit1",  "Edit2",  "Edit3",  "Edit4",  "Edit5",  "Edit6",  "Edit7",  "Edit8",  "Edit9",
                              "Edit10", "Edit11", "Edit12", "Edit13", "Edit14", "Edit15", "Edit16", "Edit17", "Edit18",
                              "Edit19", "Edit20", "Edit21", "Edit22", "Edit23", "Edit24", "Edit25", "Edit26"};

// Gives the text a row of kControls is compared with. Swatches, pictures and dialogs match none of
// the casts and give an empty string, which is what their rows hold.
QString TextOf(const QObject* object) {
  if (auto* label = qobject_cast<const QLabel*>(object)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(object)) return edit->text();
  if (auto* group = qobject_cast<const detint::TRadioGroup*>(object)) return group->title();
  if (auto* button = qobject_cast<const QAbstractButton*>(object)) return button->text();
  return QString();
}

// Place of each control in the keyboard tab order: the focus chain from the first control,
// each control once; the radio buttons of a radio group stand for the group.
QHash<QString, int> TabPlaces(TForm1& form) {
  QHash<QString, int> places;
  // Counting starts at Button2, so it gets place 0. The focus chain is a ring, which is why coming
  // back to Button2 ends the loop.
  QWidget* widget = form.Button2;
  do {
    // The focus policy is tested, not the enabled state, so Button6 and Button7 keep places 15 and
    // 16 although they start disabled.
    if (widget->focusPolicy() & Qt::TabFocus) {
      QWidget* control = qobject_cast<QRadioButton*>(widget) ? widget->parentWidget() : widget;
      // The size before the insertion is the next free place. The second radio button finds its
      // group's name already entered and takes no number, so RadioGroup1 comes out once, at 36.
      if (!places.contains(control->objectName())) places.insert(control->objectName(), places.size());
    }
    widget = widget->nextInFocusChain();
  } while (widget != form.Button2);
  return places;
}

// What a model switch must leave alone: every field text and both swatches.
QStringList FieldsAndSwatches(const TForm1& form) {
  // The list has 28 entries, the 26 field texts and then the two brush colours, so the index in a
  // failed comparison tells which control changed.
  QStringList state;
  for (const char* name : kEdits) state << form.findChild<QLineEdit*>(name)->text();
  state << QString::number(form.Shape1->BrushColor()) << QString::number(form.Shape2->BrushColor());
  return state;
}

// Sends a real mouse click, so the window must be shown first. The point lies near the left edge
// at half height because a radio button reacts only on its indicator and label, and the middle of
// a wide item may lie beyond a short label.
void ClickItem(detint::TRadioGroup* group, int index) {
  QAbstractButton* item = group->Button(index);
  QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
}

}  // namespace

// QTest runs the private slots in the order declared and calls a slot ending in _data first to get
// the rows for the slot of the same name. The tests build their own TForm1, so a change to one
// form does not reach the next test.
class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void controls_data();
  void controls();
  void labelsClearOfControls();
  void window();
  void startUpState();
  void pictureDrawing();
  void fileDialogs();
  void modelChoice_data();
  void modelChoice();
  void scrollsInsteadOfMoving();
  void fitsSmallScreens_data();
  void fitsSmallScreens();
  void closingEndsEventLoop();
  void defaultTextsAreTheSharedDefaults();
};

// A row carries the index into kControls and is named after the component, so a failure names the
// control at once.
void Form1Test::controls_data() {
  QTest::addColumn<int>("row");
  for (int i = 0; i < int(std::size(kControls)); ++i) QTest::newRow(kControls[i].name) << i;
}

// Checks one component against its row: class, parent, place, font, state, text and tab place. The
// form is never shown here, so the checks read its state as constructed.
void Form1Test::controls() {
  QFETCH(int, row);
  const ControlRow& c = kControls[row];
  TForm1 form;
  QObject* object = form.findChild<QObject*>(c.name);
  // QVERIFY returns from the test on failure, so a missing component stops here and object is not
  // null below.
  QVERIFY(object);
  // The class name comes from the meta-object with its namespace, and it is that of the actual
  // class, so a subclass of the expected type fails as well.
  QCOMPARE(object->metaObject()->className(), c.className);

  if (auto* widget = qobject_cast<QWidget*>(object)) {
    // Geometry is relative to the parent, so this check also fixes the coordinate system in which
    // the stored left and top are read.
    QCOMPARE(widget->parentWidget(), form.ClientArea);
    QRect expected = c.geometry;
    // A label keeps its place and height, and grows to the right where the font in use needs
    // more room than the stored width for its text.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      // setWidth moves the right edge alone. For Label30, stored 53 wide, a size hint of 60 gives
      // an expected width of 60, while a hint of 50 leaves 53.
      expected.setWidth(std::max(expected.width(), label->sizeHint().width()));
    }
    QCOMPARE(widget->geometry(), expected);
    // pixelSize() is -1 for a font set in points, so this also requires that the size was set in
    // pixels.
    QCOMPARE(widget->font().pixelSize(), c.fontHeight);
    QCOMPARE(widget->isEnabled(), c.enabled);
    // isVisible() would be false for every control of a form not yet shown. isVisibleTo() tells
    // whether the control would appear with the form, which is false for Image2 and Image3.
    QCOMPARE(widget->isVisibleTo(&form), c.visible);
  } else {
    QVERIFY(c.geometry.isNull());
    QCOMPARE(object->parent(), &form);
  }
  QCOMPARE(TextOf(object), QString::fromUtf8(c.text));
  // A control missing from the focus chain's places gives -1, the same value the table uses for no
  // tab stop.
  QCOMPARE(TabPlaces(form).value(c.name, -1), c.tab);
}

// A label widened to fit its text keeps a pixel of background between it and the control to its
// right ("ガンマ値" sits just left of Edit21).
void Form1Test::labelsClearOfControls() {
  TForm1 form;
  for (QLabel* label : form.ClientArea->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    // Widening the rectangle by one column makes a control that directly adjoins the label count
    // as touching. Label30 starts at 39 and Edit21 at 98, so a width of 58 still passes and 59
    // fails.
    const QRect reach = label->geometry().adjusted(0, 0, 1, 0);
    for (QWidget* control : form.ClientArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Labels are left out, which also keeps a label from being compared with itself. isHidden()
      // is true for widgets hidden in their own right, not merely because the form is not shown,
      // so it drops Image2 and Image3.
      if (qobject_cast<QLabel*>(control) || control->isHidden()) continue;
      QVERIFY2(!control->geometry().intersects(reach),
               qPrintable(label->objectName() + " touches " + control->objectName()));
    }
  }
  // right() is the last column inside the label, so right() + 1 is the first one outside it, and
  // that column must still lie before Edit21.
  QVERIFY(form.Label30->geometry().right() + 1 < form.Edit21->x());
}

void Form1Test::window() {
  TForm1 form;
  QCOMPARE(form.objectName(), QStringLiteral("Form1"));
  QCOMPARE(form.windowTitle(), QStringLiteral("加法型・乗法型色変換の逆演算（リニアRGB版）\u3000BMP画像用"));
  QCOMPARE(form.size(), QSize(TForm1::kOuterWidth, TForm1::kOuterHeight));
  QCOMPARE(form.font().family(), QStringLiteral("Tahoma"));
  QCOMPARE(form.font().pixelSize(), 11);
  // The window background must be the same colour as the face of a button.
  QCOMPARE(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
  const Qt::WindowFlags flags = form.windowFlags();
  QVERIFY(flags & Qt::WindowMinimizeButtonHint);
  QVERIFY(flags & Qt::WindowMaximizeButtonHint);
  // Together with the maximize button above, the absence of this flag means the window can be
  // resized.
  QVERIFY(!(flags & Qt::MSWindowsFixedSizeDialogHint));
  // Exactly the 76 components: no other widget or dialog of its own sits on the client area.
  int components = 0;
  // children() lists direct children, so the radio buttons inside RadioGroup1 are not counted.
  // This loop finds 74 widgets and the next one the two dialogs, which hang on the form itself.
  for (QObject* child : form.ClientArea->children()) components += child->isWidgetType();
  for (QObject* child : form.children()) components += bool(qobject_cast<detint::TFileDialog*>(child));
  QCOMPARE(components, int(std::size(kControls)));
}

// Pins the state the other tests start from, above all that sRGB, item 1, is selected and the file
// names are empty.
void Form1Test::startUpState() {
  TForm1 form;
  QCOMPARE(form.RadioGroup1->Items(), QStringList({"実測ガンマ値で変換", "sRGBで変換"}));
  QCOMPARE(form.RadioGroup1->ItemIndex(), 1);
  // The index and the button's own check mark are separate readings of the choice, and both must
  // agree.
  QVERIFY(form.RadioGroup1->Button(1)->isChecked());
  QCOMPARE(form.Shape1->BrushColor(), detint::MakeColor(255, 255, 255));
  QCOMPARE(form.Shape2->BrushColor(), detint::MakeColor(255, 255, 255));
  QVERIFY(form.OpenDialog1->FileName().isEmpty());
  QVERIFY(form.SaveDialog1->FileName().isEmpty());
  // All three slots hold the sample picture, Image1 around it at its stored size.
  for (detint::TImage* image : {form.Image1, form.Image2, form.Image3}) {
    // The picture is smaller than the 1169 x 825 control, which leaves 17 columns at the right and
    // 57 rows at the bottom without picture.
    QCOMPARE(image->Picture().Width(), 1152);
    QCOMPARE(image->Picture().Height(), 768);
    QCOMPARE(image->Picture().BitsPerPixel(), 24);
  }
  // Nine points stand for the whole picture: first, inner and last column by first, inner and last
  // row. 1151 and 767 are the last valid indices for 1152 x 768.
  for (int i : {0, 575, 1151}) {
    for (int j : {0, 400, 767}) {
      QCOMPARE(form.Image2->Picture().Pixel(i, j), form.Image1->Picture().Pixel(i, j));
      QCOMPARE(form.Image3->Picture().Pixel(i, j), form.Image1->Picture().Pixel(i, j));
    }
  }
  // The slots are independent copies.
  form.Image3->EditPicture().SetPixel(0, 0, 0x123456);
  // Writing to Image3 must not show in Image1. The check relies on the sample's own corner pixel
  // being some other colour than 0x123456.
  QVERIFY(form.Image1->Picture().Pixel(0, 0) != 0x123456);
  QCOMPARE(form.Image1->size(), QSize(1169, 825));
}

// A picture is drawn unscaled from the control's top left; the background shows beyond it.
void Form1Test::pictureDrawing() {
  TForm1 form;
  // A small asymmetric picture: a channel swap or a flipped row order shows at once.
  detint::TBitmap picture(3, 2, 24);
  // A swap of red and blue would exchange the first and third pixel of the top row, and a flipped
  // row order would put 0x804020 at the top left.
  const detint::TColor colours[2][3] = {{0x0000FF, 0x00FF00, 0xFF0000}, {0x804020, 0xFFFFFF, 0x000000}};
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 3; ++i) picture.SetPixel(i, j, colours[j][i]);
  }
  form.Image1->SetPicture(picture);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // The grabbed area of 6 x 4 is larger than the 3 x 2 picture, so it includes background on two
  // sides. Image1's position is valid in form coordinates only while the form is not scrolled, and
  // pixels match coordinates only at a device pixel ratio of 1.
  const QImage shown = form.grab(QRect(form.Image1->pos(), QSize(6, 4))).toImage();
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 3; ++i) {
      const detint::TColor c = colours[j][i];
      QCOMPARE(shown.pixelColor(i, j), QColor(detint::RedOf(c), detint::GreenOf(c), detint::BlueOf(c)));
    }
  }
  const QColor background = form.palette().color(QPalette::Window);
  // Column 3 is the first one right of the picture and row 2 the first one below it, so a picture
  // stretched to the control would fail here.
  QCOMPARE(shown.pixelColor(3, 0), background);
  QCOMPARE(shown.pixelColor(0, 2), background);
}

// The dialogs offer the name confirmed last; a cancel keeps it and reports false.
void Form1Test::fileDialogs() {
  TForm1 form;
  QStringList offered;
  QList<QWidget*> parents;
  // The chooser reads this variable by reference at each call, so changing it changes the next
  // answer. An empty optional stands for a cancelled dialog.
  std::optional<QString> answer = QStringLiteral("/tmp/a.bmp");
  for (detint::TFileDialog* dialog :
       {static_cast<detint::TFileDialog*>(form.OpenDialog1), static_cast<detint::TFileDialog*>(form.SaveDialog1)}) {
    // The chooser replaces the platform's dialog. It refers to local variables, so those must be
    // alive whenever Execute() runs.
    dialog->SetChooser([&](QWidget* parent, const QString& name) {
      offered << name;
      parents << parent;
      return answer;
    });
  }
  QVERIFY(form.OpenDialog1->Execute());
  QCOMPARE(form.OpenDialog1->FileName(), QStringLiteral("/tmp/a.bmp"));
  answer.reset();
  QVERIFY(!form.OpenDialog1->Execute());
  QCOMPARE(form.OpenDialog1->FileName(), QStringLiteral("/tmp/a.bmp"));
  // The save dialog has confirmed nothing yet, so it is offered an empty name even though the open
  // dialog already holds one.
  QVERIFY(!form.SaveDialog1->Execute());
  QCOMPARE(offered, QStringList({"", "/tmp/a.bmp", ""}));  // the two dialogs remember separately
  QCOMPARE(parents, QList<QWidget*>({&form, &form, &form}));
}

void Form1Test::modelChoice_data() {
  QTest::addColumn<QList<int>>("clicks");
  QTest::addColumn<int>("handlerRuns");
  QTest::addColumn<bool>("measuredPair");
  // The form starts on item 1. Clicking 0 changes the choice once, clicking 0 and then 1 changes
  // it twice, and clicking 1 alone changes nothing, so no run is expected.
  QTest::newRow("measured gamma") << QList<int>{0} << 1 << true;
  QTest::newRow("back to sRGB") << QList<int>{0, 1} << 2 << false;
  QTest::newRow("the selected item") << QList<int>{1} << 0 << false;
}

void Form1Test::modelChoice() {
  QFETCH(QList<int>, clicks);
  QFETCH(int, handlerRuns);
  QFETCH(bool, measuredPair);
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QStringList before = FieldsAndSwatches(form);
  const detint::TColor pixel = form.Image1->Picture().Pixel(100, 100);
  // The spy is attached after construction, so signals sent while the form sets itself up are not
  // counted.
  QSignalSpy runs(form.RadioGroup1, &detint::TRadioGroup::Click);

  for (int index : clicks) ClickItem(form.RadioGroup1, index);

  QCOMPARE(runs.count(), handlerRuns);
  // back() needs a row with at least one click; an empty list is not allowed.
  QCOMPARE(form.RadioGroup1->ItemIndex(), clicks.back());
  // Exactly one pair can be used at a time: Button6 and Button7 with the measured gamma values,
  // Button9 and Button10 with sRGB.
  QCOMPARE(form.Button6->isEnabled(), measuredPair);
  QCOMPARE(form.Button7->isEnabled(), measuredPair);
  QCOMPARE(form.Button9->isEnabled(), !measuredPair);
  QCOMPARE(form.Button10->isEnabled(), !measuredPair);
  // No other control changes.
  for (QPushButton* other : {form.Button1, form.Button2, form.Button3, form.Button4, form.Button5, form.Button8}) {
    QVERIFY(other->isEnabled());
  }
  QCOMPARE(FieldsAndSwatches(form), before);
  // One pixel stands for the picture, showing that choosing a model does not by itself convert
  // anything.
  QCOMPARE(form.Image1->Picture().Pixel(100, 100), pixel);
}

void Form1Test::scrollsInsteadOfMoving() {
  TForm1 form;
  // This is far less than the controls need in both directions, so both scroll bars must appear.
  form.resize(400, 300);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(form.horizontalScrollBar()->isVisible());
  QVERIFY(form.verticalScrollBar()->isVisible());
  QCOMPARE(form.Button4->geometry(), QRect(45, 835, 179, 33));
  QCOMPARE(form.Image1->geometry(), QRect(464, 8, 1169, 825));
  // The scroll range reaches the farthest control, and follows Image1 when it grows.
  QCOMPARE(form.ClientArea->size(), QSize(464 + 1169, 835 + 33));
  form.Image1->resize(2000, 1500);
  // Image1 now ends at 1508 and sets the height as well. No event loop runs between the resize and
  // this check, so ClientArea must follow at once.
  QCOMPARE(form.ClientArea->size(), QSize(464 + 2000, 8 + 1500));
}

void Form1Test::fitsSmallScreens_data() {
  QTest::addColumn<QString>("screen");  // a screen configuration of the offscreen platform
  QTest::addColumn<QString>("scale");   // QT_SCALE_FACTOR
  QTest::newRow("1024 x 768") << "screen_1024x768.json"
                              << "1";
  // At a factor of 2 the screen offers roughly 960 x 540 logical pixels, which makes it smaller
  // than the 1024 x 768 one.
  QTest::newRow("1920 x 1080 at twice the scale") << "screen_1920x1080.json"
                                                  << "2";
}

// On a screen smaller than the stored size the window opens inside the screen's available area,
// its controls scrolling. Each screen is checked in a copy of this test program started on it.
void Form1Test::fitsSmallScreens() {
  QFETCH(QString, screen);
  QFETCH(QString, scale);
  // The variable separates the two roles of this function. Unset, it starts the child and judges
  // its result; set, it runs the window checks below. Without it in the child, each copy would
  // start another.
  if (qEnvironmentVariableIsEmpty("DETINT_SMALL_SCREEN")) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt reads the platform and scale factor when the application object is created, so they
    // cannot be changed in the running test and need a new process.
    environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" DETINT_TEST_SCREENS "/" + screen);
    environment.insert("QT_SCALE_FACTOR", scale);
    environment.insert("DETINT_SMALL_SCREEN", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The argument has the form function:row, so the child runs just the current row. It is passed
    // as one list element, so the spaces in the row's name need no quoting.
    child.start(QCoreApplication::applicationFilePath(), {"fitsSmallScreens:" + QString(QTest::currentDataTag())});
    const bool finished = child.waitForFinished(60000);
    // A child that hangs is ended after 60 seconds, and what it printed so far still goes into the
    // failure message.
    if (!finished) child.kill();
    const QByteArray output = child.readAll();
    QVERIFY2(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // A skipped test also exits with 0, so the exit code alone is not enough and the output must
    // show that this test passed.
    QVERIFY2(output.contains("PASS   : Form1Test::fitsSmallScreens("), output.constData());
    return;
  }
  TForm1 form;
  const QRect available = form.screen()->availableGeometry();
  // Makes sure the configured screen took effect. On a screen with room for the full window the
  // checks below would prove nothing.
  QVERIFY(available.width() < TForm1::kOuterWidth || available.height() < TForm1::kOuterHeight);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // The frame may reach its final place only after the window is exposed, so the check is repeated
  // for a while. frameGeometry() includes the title bar and borders, which must fit too.
  QTRY_VERIFY2(available.contains(form.frameGeometry()), qPrintable(QString("%1 x %2 at %3, %4")
                                                                        .arg(form.frameGeometry().width())
                                                                        .arg(form.frameGeometry().height())
                                                                        .arg(form.frameGeometry().x())
                                                                        .arg(form.frameGeometry().y())));
  // The controls keep their places and scroll into view.
  QCOMPARE(form.Button4->geometry(), QRect(45, 835, 179, 33));
  QVERIFY(form.verticalScrollBar()->maximum() > 0);
  form.verticalScrollBar()->setValue(form.verticalScrollBar()->maximum());
  // Button4 has the lowest edge of all controls, so seeing its bottom left corner at the end of
  // the range shows that the vertical range is long enough. mapTo() converts from the button to
  // the viewport with the scroll offset included.
  QVERIFY(form.viewport()->rect().contains(form.Button4->mapTo(form.viewport(), form.Button4->rect().bottomLeft())));
}

void Form1Test::closingEndsEventLoop() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  bool timedOut = false;
  // The click waits in the event queue until exec() runs, so the form closes from inside the loop
  // the test wants to see end.
  QTimer::singleShot(0, &form, [&] { QTest::mouseClick(form.Button4, Qt::LeftButton); });
  QTimer::singleShot(5000, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  QApplication::exec();
  // exec() returns either way, so the flag tells a loop ended by closing the window from one ended
  // by the time limit.
  QVERIFY(!timedOut);
  QVERIFY(!form.isVisible());
}

// The stored form starts with the same texts the command line takes as its defaults.
void Form1Test::defaultTextsAreTheSharedDefaults() {
  TForm1 form;
  // Texts are compared as strings, not as numbers, so 2.02334 and 2.023340 would count as
  // different.
  const auto text = [&](const char* name) { return form.findChild<QLineEdit*>(name)->text().toStdString(); };
  const char* const gamma[] = {"Edit21", "Edit22", "Edit23"};
  const char* const max[] = {"Edit24", "Edit25", "Edit26"};
  // Index c runs over R, G and B, in the order of the fields from left to right. For c = 1 the
  // fields are Edit22 with 2.126775 and Edit25 with 147.26.
  for (int c = 0; c < 3; ++c) {
    QCOMPARE(text(gamma[c]), std::string(detint::kDefaultGammaTexts[c]));
    QCOMPARE(text(max[c]), std::string(detint::kDefaultMaxTexts[c]));
  }
  // These are the max fields of both halves of the window, which share one default text, as the
  // min fields below share another.
  for (const char* name : {"Edit5", "Edit6", "Edit7", "Edit14", "Edit15", "Edit16"}) {
    QCOMPARE(text(name), std::string(detint::kDefaultWhiteText));
  }
  for (const char* name : {"Edit10", "Edit11", "Edit12", "Edit17", "Edit18", "Edit19"}) {
    QCOMPARE(text(name), std::string(detint::kDefaultBlackText));
  }
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
