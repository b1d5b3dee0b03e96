// Tests of the detection and removal commands, driven through the window's buttons and fields.
#include <QtTest>

#include "colour/additive.h"
#include "colour/detect.h"
#include "colour/multiplicative.h"
#include "colour_checks.h"
#include "messages.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "window_harness.h"

using namespace detint;
using namespace detint::test;

namespace {

quint32 C(int r, int g, int b) { return MakeColor(r, g, b); }

QList<quint32> Pixels(const TBitmap& picture) {
  QList<quint32> pixels;
  for (int i = 0; i < picture.Width(); ++i) {
    for (int j = 0; j < picture.Height(); ++j) pixels << picture.Pixel(i, j);
  }
  return pixels;
}

std::vector<TColor> Colours(const QList<quint32>& list) { return std::vector<TColor>(list.begin(), list.end()); }

const QStringList kAdditiveWorkedPoints{"Edit5=230", "Edit6=220", "Edit7=200", "Edit10=60", "Edit11=50", "Edit12=40"};

}  // namespace

class ColourCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void defaults_data();
  void defaults();
  void workedExamples_data();
  void workedExamples();
  void badTexts_data();
  void badTexts();
  void commaSeparator();
  void failures_data();
  void failures();
  void detectionAfterFailedScan();
  void removalTwice();
  void shownPictureFollows();
  void endToEnd_data();
  void endToEnd();
};

void ColourCommandsTest::defaults_data() {
  QTest::addColumn<QByteArray>("button");
  QTest::addColumn<QStringList>("changes");
  const QStringList additive{"Edit4=100", "Edit1=0", "Edit2=0", "Edit3=0", Swatch("Shape1", 0)};
  const QStringList multiplicative{"Edit20=100", "Edit8=255", "Edit9=255", "Edit13=255", Swatch("Shape2", 0xFFFFFF)};
  QTest::newRow("additive, measured gamma") << QByteArray("Button6") << additive;
  QTest::newRow("additive, sRGB") << QByteArray("Button9") << additive;
  QTest::newRow("multiplicative, measured gamma") << QByteArray("Button7") << multiplicative;
  QTest::newRow("multiplicative, sRGB") << QByteArray("Button10") << multiplicative;
}

// With the fields as the window starts, each removal finds nothing to remove: every pixel of the
// sample picture keeps its levels.
void ColourCommandsTest::defaults() {
  QFETCH(QByteArray, button);
  QFETCH(QStringList, changes);
  TWindowHarness w;
  const QStringList before = WindowState(w.form);
  w.Press(button.constData());
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(WindowState(w.form), WithChanges(before, changes));
}

void ColourCommandsTest::workedExamples_data() {
  QTest::addColumn<QByteArray>("button");
  QTest::addColumn<QStringList>("typed");
  QTest::addColumn<QStringList>("changes");
  QTest::addColumn<QList<quint32>>("pixels");
  QTest::addColumn<QList<quint32>>("corrected");

  QTest::newRow("additive, sRGB")
      << QByteArray("Button9") << kAdditiveWorkedPoints
      << QStringList{"Edit4=75", "Edit1=117", "Edit2=99", "Edit3=82", Swatch("Shape1", C(117, 99, 82))}
      << QList<quint32>{C(128, 128, 128), C(100, 150, 200), C(230, 220, 200), C(60, 50, 40), C(255, 255, 255)}
      << QList<quint32>{C(131, 136, 140), C(93, 163, 224), C(255, 245, 224), C(0, 0, 0), C(255, 255, 255)};
  QTest::newRow("additive, measured gamma")
      << QByteArray("Button6") << kAdditiveWorkedPoints
      << QStringList{"Edit4=76", "Edit1=121", "Edit2=97", "Edit3=82", Swatch("Shape1", C(121, 97, 82))}
      << QList<quint32>{C(128, 128, 128), C(100, 150, 200), C(60, 50, 40)}
      << QList<quint32>{C(130, 136, 140), C(92, 163, 225), C(0, 0, 0)};
  QTest::newRow("multiplicative, measured gamma")
      << QByteArray("Button7") << QStringList{"Edit14=230", "Edit15=200", "Edit16=120"}
      << QStringList{"Edit20=23", "Edit8=222", "Edit9=180", "Edit13=0", Swatch("Shape2", C(222, 180, 0))}
      << QList<quint32>{C(128, 128, 128), C(200, 150, 90)} << QList<quint32>{C(142, 163, 255), C(222, 191, 191)};
  const QStringList srgbFilter{"Edit20=10", "Edit8=255", "Edit9=169", "Edit13=0", Swatch("Shape2", C(255, 169, 0))};
  const QList<quint32> srgbPixels{C(128, 128, 128), C(40, 100, 60), C(200, 150, 90)};
  const QList<quint32> srgbCorrected{C(128, 183, 255), C(40, 144, 177), C(200, 213, 255)};
  QTest::newRow("multiplicative, sRGB") << QByteArray("Button10")
                                        << QStringList{"Edit14=255", "Edit15=180", "Edit16=90"} << srgbFilter
                                        << srgbPixels << srgbCorrected;
  // The black point of the multiplicative column is converted but changes nothing.
  QTest::newRow("multiplicative, sRGB, any black point")
      << QByteArray("Button10")
      << QStringList{"Edit14=255", "Edit15=180", "Edit16=90", "Edit17=-7", "Edit18=300", "Edit19=$FF"} << srgbFilter
      << srgbPixels << srgbCorrected;
}

// The worked examples typed into the fields: the transparency, levels and swatch on show, and the
// corrected picture both displayed and in the working slot; the original slot untouched.
void ColourCommandsTest::workedExamples() {
  QFETCH(QByteArray, button);
  QFETCH(QStringList, typed);
  QFETCH(QStringList, changes);
  QFETCH(QList<quint32>, pixels);
  QFETCH(QList<quint32>, corrected);
  TWindowHarness w;
  w.Load(w.WritePicture("in.bmp", RowPicture(Colours(pixels))));
  Type(w, typed);
  const QStringList before = WindowState(w.form);
  w.Press(button.constData());
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(Pixels(w.form.Image1->Picture()), corrected);
  const QString result = Fingerprint(RowPicture(Colours(corrected)));
  QCOMPARE(WindowState(w.form), WithChanges(before, changes + QStringList{"Image1=" + result, "Image3=" + result}));
}

void ColourCommandsTest::badTexts_data() {
  QTest::addColumn<QByteArray>("button");
  QTest::addColumn<QStringList>("typed");
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("field");  // the field that did not read
  QTest::newRow("letters in a point field")
      << QByteArray("Button9") << QStringList{"Edit5=abc"} << "''abc'' は整数ではありません."
      << "Edit5";
  QTest::newRow("empty point field") << QByteArray("Button9") << QStringList{"Edit5="} << "'''' は整数ではありません."
                                     << "Edit5";
  QTest::newRow("points read in order") << QByteArray("Button6") << QStringList{"Edit12=z", "Edit6=12 "}
                                        << "''12 '' は整数ではありません."
                                        << "Edit6";
  QTest::newRow("black point of the filter column")
      << QByteArray("Button10") << QStringList{"Edit19=1.0"} << "''1.0'' は整数ではありません."
      << "Edit19";
  QTest::newRow("real field") << QByteArray("Button6") << QStringList{"Edit23=2.5x"}
                              << "'2.5x' は浮動小数点数ではありません."
                              << "Edit23";
  QTest::newRow("reals read before points")
      << QByteArray("Button7") << QStringList{"Edit14=abc", "Edit26=inf"} << "'inf' は浮動小数点数ではありません."
      << "Edit26";
  QTest::newRow("empty real field") << QByteArray("Button7") << QStringList{"Edit21="}
                                    << "'' は浮動小数点数ではありません."
                                    << "Edit21";
  // A pasted NUL character does not cut the message short.
  QTest::newRow("NUL in a point field") << QByteArray("Button9") << QStringList{QStringLiteral("Edit5=12") + QChar(0)}
                                        << QStringLiteral("''12") + QChar(0) +
                                               QStringLiteral("'' は整数ではありません.")
                                        << "Edit5";
  QTest::newRow("real beyond the double range")
      << QByteArray("Button6") << QStringList{"Edit25=1e309"} << "浮動小数点数のオーバーフロー."
      << "Edit25";
}

// A text that does not convert stops the command before anything changes, naming the first bad
// field in reading order; once the box is closed that field has the focus, its text selected.
void ColourCommandsTest::badTexts() {
  QFETCH(QByteArray, button);
  QFETCH(QStringList, typed);
  QFETCH(QString, box);
  QFETCH(QString, field);
  TWindowHarness w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowActive(&w.form));
  Type(w, typed);
  const QStringList before = WindowState(w.form);
  w.Press(button.constData());
  QCOMPARE(w.boxes, QStringList{box});
  QCOMPARE(WindowState(w.form), before);
  QLineEdit* bad = w.Field(field.toLatin1().constData());
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(bad));
  QCOMPARE(bad->selectedText(), bad->text());

  // A command whose fields all read leaves the focus where it was.
  for (const QString& entry : typed) Type(w, {entry.section('=', 0, 0) + "=2"});
  w.Field("Edit20")->setFocus();
  w.Press(button.constData());
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Field("Edit20")));
}

// Where the regional decimal separator is a comma, the stored display parameters still read (their
// point is taken in every locale), and parameters typed with commas give the same results.
void ColourCommandsTest::commaSeparator() {
  TWindowHarness w;
  int asked = 0;
  w.form.SetFormatSource([&] {
    ++asked;
    return TFormatSettings{","};
  });
  w.Press("Button6");
  w.Press("Button7");
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(w.Field("Edit4")->text(), "100");
  QCOMPARE(w.Field("Edit20")->text(), "100");

  asked = 0;
  Type(w, kAdditiveWorkedPoints);
  w.Press("Button6");
  const QStringList withPoints{w.Field("Edit4")->text(), w.Field("Edit1")->text(), w.Field("Edit2")->text(),
                               w.Field("Edit3")->text()};
  QCOMPARE(withPoints, QStringList({"76", "121", "97", "82"}));
  Type(w, {"Edit21=2,02334", "Edit22=2,126775", "Edit23=1,970057", "Edit24=61,3", "Edit25=147,26", "Edit26=11,52"});
  w.Press("Button6");
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(asked, 12);  // the settings are read at each conversion
  const QStringList shown{w.Field("Edit4")->text(), w.Field("Edit1")->text(), w.Field("Edit2")->text(),
                          w.Field("Edit3")->text()};
  QCOMPARE(shown, QStringList({"76", "121", "97", "82"}));
}

void ColourCommandsTest::failures_data() {
  QTest::addColumn<QByteArray>("button");
  QTest::addColumn<QStringList>("typed");
  QTest::addColumn<quint32>("topLeft");
  QTest::addColumn<QStringList>("changes");
  QTest::addColumn<QString>("box");
  const QString zeroDivide = "0 による浮動小数点数除算.";
  const QString invalidOp = "不正な浮動小数点数演算命令.";
  QTest::newRow("gamma 0: only the transparency shows")
      << QByteArray("Button6") << QStringList{"Edit21=0"} << C(128, 128, 128) << QStringList{"Edit4=100"} << zeroDivide;
  QTest::newRow("max 0, additive: nothing shows")
      << QByteArray("Button6") << QStringList{"Edit24=0"} << C(128, 128, 128) << QStringList{} << invalidOp;
  QTest::newRow("max 0, multiplicative: nothing shows")
      << QByteArray("Button7") << QStringList{"Edit26=0"} << C(128, 128, 128) << QStringList{} << invalidOp;
  const QStringList fullEstimate{"Edit20=0", "Edit8=0", "Edit9=255", "Edit13=255", Swatch("Shape2", C(0, 255, 255))};
  QTest::newRow("white point red 0, sRGB")
      << QByteArray("Button10") << QStringList{"Edit14=0"} << C(128, 128, 128) << fullEstimate << zeroDivide;
  QTest::newRow("white point red 0, top-left red 0")
      << QByteArray("Button10") << QStringList{"Edit14=0"} << C(0, 128, 128) << fullEstimate << invalidOp;
  QTest::newRow("white point red 0, measured gamma")
      << QByteArray("Button7") << QStringList{"Edit14=0"} << C(128, 128, 128) << fullEstimate << zeroDivide;
}

// A computation that fails leaves the results reported before it on show, and both pictures as
// they were.
void ColourCommandsTest::failures() {
  QFETCH(QByteArray, button);
  QFETCH(QStringList, typed);
  QFETCH(quint32, topLeft);
  QFETCH(QStringList, changes);
  QFETCH(QString, box);
  TWindowHarness w;
  w.Load(w.WritePicture("in.bmp", RowPicture({topLeft, C(200, 100, 50)})));
  Type(w, typed);
  const QStringList before = WindowState(w.form);
  w.Press(button.constData());
  QCOMPARE(w.boxes, QStringList{box});
  QCOMPARE(WindowState(w.form), WithChanges(before, changes));
}

// A removal that fails within its scan leaves the working picture partly corrected; detection then
// shows that picture and finds its points.
void ColourCommandsTest::detectionAfterFailedScan() {
  TWindowHarness w;
  // A negative whole gamma meets level 0 only at the fourth pixel in scan order (column 1, row 1).
  TBitmap original(3, 2, 24);
  const TColor colours[2][3] = {{C(100, 150, 200), C(40, 60, 80), C(90, 90, 90)},
                                {C(200, 100, 50), C(0, 120, 240), C(250, 5, 60)}};
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 3; ++i) original.SetPixel(i, j, colours[j][i]);
  }
  w.Load(w.WritePicture("in.bmp", original));
  Type(w, {"Edit21=-2", "Edit5=200", "Edit10=20"});
  w.Press("Button6");

  // What the colour core leaves in a destination when it fails on the same input.
  TDisplayParams params = kDisplay;
  params.gammaR = -2;
  TBitmap partial = original;
  const QString message = QString::fromStdString(MessageOf([&] {
    const TAdditiveEstimate e = EstimateAdditive(TPoints{200, 255, 255, 20, 0, 0}, tmMeasuredGamma, params);
    RemoveAdditive(original, partial, e, tmMeasuredGamma, params);
  }));
  QVERIFY(!message.isEmpty());
  QVERIFY(partial.Pixel(0, 0) != original.Pixel(0, 0));
  QCOMPARE(partial.Pixel(1, 1), original.Pixel(1, 1));

  QCOMPARE(w.boxes, QStringList{message + "."});
  QCOMPARE(Fingerprint(w.form.Image1->Picture()), Fingerprint(original));
  QCOMPARE(Fingerprint(w.form.Image3->Picture()), Fingerprint(partial));

  w.Press("Button3");
  QCOMPARE(w.boxes.size(), 1);
  QCOMPARE(Fingerprint(w.form.Image1->Picture()), Fingerprint(partial));
  const TPoints p = DetectPoints(partial);
  QStringList detected;
  for (const char* name : {"Edit5", "Edit6", "Edit7", "Edit10", "Edit11", "Edit12"}) detected << w.Field(name)->text();
  QCOMPARE(detected, QStringList({QString::number(p.BR), QString::number(p.BG), QString::number(p.BB),
                                  QString::number(p.DR), QString::number(p.DG), QString::number(p.DB)}));
}

// Each removal starts from the displayed picture, so a second press corrects the result again.
void ColourCommandsTest::removalTwice() {
  TWindowHarness w;
  const TBitmap original = RowPicture({C(128, 128, 128), C(100, 150, 200), C(230, 220, 200)});
  w.Load(w.WritePicture("in.bmp", original));
  Type(w, kAdditiveWorkedPoints);
  w.Press("Button9");
  w.Press("Button9");
  QCOMPARE(w.boxes, QStringList());

  const TAdditiveEstimate e = EstimateAdditive(TPoints{230, 220, 200, 60, 50, 40}, tmSRGB, {});
  TBitmap once = original;
  RemoveAdditive(original, once, e, tmSRGB, {});
  TBitmap twice = once;
  RemoveAdditive(once, twice, e, tmSRGB, {});
  QVERIFY(Fingerprint(twice) != Fingerprint(once));
  QCOMPARE(Pixels(w.form.Image1->Picture()), Pixels(twice));
  QCOMPARE(Pixels(w.form.Image3->Picture()), Pixels(twice));
  QCOMPARE(Pixels(w.form.Image2->Picture()), Pixels(original));
}

// What the window draws is the displayed picture after each command, not a stale conversion.
void ColourCommandsTest::shownPictureFollows() {
  TWindowHarness w;
  w.Load(w.WritePicture("in.bmp", RowPicture({C(128, 128, 128), C(100, 150, 200), C(230, 220, 200)})));
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  Type(w, kAdditiveWorkedPoints);
  for (int press = 0; press < 2; ++press) {
    const QImage shown = w.form.grab(QRect(w.form.Image1->pos(), QSize(3, 1))).toImage();
    QList<quint32> drawn;
    for (int i = 0; i < 3; ++i) {
      const QColor c = shown.pixelColor(i, 0);
      drawn << C(c.red(), c.green(), c.blue());
    }
    QCOMPARE(drawn, Pixels(w.form.Image1->Picture()));
    w.Press("Button9");
  }
}

void ColourCommandsTest::endToEnd_data() {
  QTest::addColumn<int>("bitsPerPixel");
  QTest::addColumn<QByteArray>("detect");
  QTest::addColumn<QByteArray>("remove");
  QTest::newRow("24-bit, additive, sRGB") << 24 << QByteArray("Button3") << QByteArray("Button9");
  QTest::newRow("24-bit, multiplicative, measured gamma") << 24 << QByteArray("Button8") << QByteArray("Button7");
  QTest::newRow("8-bit, additive, measured gamma") << 8 << QByteArray("Button3") << QByteArray("Button6");
  QTest::newRow("8-bit, multiplicative, sRGB") << 8 << QByteArray("Button8") << QByteArray("Button10");
}

// Load, detect, remove, save: the file written is what the colour core makes of the same input.
void ColourCommandsTest::endToEnd() {
  QFETCH(int, bitsPerPixel);
  QFETCH(QByteArray, detect);
  QFETCH(QByteArray, remove);
  TWindowHarness w;
  // A picture under a warm cast, so that the detected points are not black and white. The 8-bit
  // one has a colour table of warm tones only, and corrected pixels take the nearest of them.
  TBitmapFormat format;
  format.width = 40;
  format.height = 30;
  format.bitsPerPixel = bitsPerPixel;
  if (bitsPerPixel == 8) {
    for (int k = 0; k < 256; ++k)
      format.colourTable.push_back(C(50 + k * 180 / 255, 40 + k * 150 / 255, 30 + k * 100 / 255));
  }
  TBitmap made(format);
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 30; ++j) made.SetPixel(i, j, C(60 + 4 * i, 40 + 5 * j, 30 + 2 * i + 2 * j));
  }
  const QString input = w.WritePicture("in.bmp", made);
  w.Load(input);
  w.Press(detect.constData());
  w.Press(remove.constData());
  w.SaveAs(w.Path("out.bmp"));
  QCOMPARE(w.boxes, QStringList());

  const TBitmap source = LoadBmp(input.toStdString());
  const TPoints points = DetectPoints(source);
  const bool sRGB = remove == "Button9" || remove == "Button10";
  const TTransferModel model = sRGB ? tmSRGB : tmMeasuredGamma;
  const TDisplayParams params = sRGB ? TDisplayParams{} : kDisplay;
  TBitmap result = source;
  if (detect == "Button3") {
    RemoveAdditive(source, result, EstimateAdditive(points, model, params), model, params);
  } else {
    RemoveMultiplicative(source, result, EstimateMultiplicative(points, model, params), model, params);
  }
  QVERIFY(Fingerprint(result) != Fingerprint(source));
  const std::vector<std::uint8_t> expected = EncodeBmp(result);
  QFile saved(w.Path("out.bmp"));
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QCOMPARE(saved.readAll(), QByteArray(reinterpret_cast<const char*>(expected.data()), qsizetype(expected.size())));
}

QTEST_MAIN(ColourCommandsTest)
#include "colour_commands_test.moc"
