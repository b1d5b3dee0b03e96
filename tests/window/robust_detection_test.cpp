// The window's robust detection: the choice in the picture's menu, the fields and outlined areas it
// fills, the removal from the means behind the levels shown, and the pictures it refuses.
#include <QActionGroup>
#include <QMenu>
#include <QTest>

#include "colour/sample_level.h"
#include "formats/picture_writer.h"
#include "formats/vips/vips_client.h"
#include "removal/correction.h"
#include "removal/robust_points.h"
#include "window_harness.h"

namespace detint {
namespace {

using test::TWindowHarness;

const char* const kAdditive[6] = {"Edit5", "Edit6", "Edit7", "Edit10", "Edit11", "Edit12"};
const char* const kMultiplicative[6] = {"Edit14", "Edit15", "Edit16", "Edit17", "Edit18", "Edit19"};

// A 64 x 48 scene of varied colours on the picture's scale (levels, or 257 x a level for 16 bits),
// with a white card at (32, 4) and a black card at (4, 28), both 20 x 16, and a hot pixel on the
// white card that each channel's extreme would take.
std::array<int, 3> SceneColour(int i, int j) {
  if (i == 40 && j == 10) return {255, 255, 255};
  if (i >= 32 && i < 52 && j >= 4 && j < 20) return {226 + (i + j) % 3, 219, 199 + (i % 2)};
  if (i >= 4 && i < 24 && j >= 28 && j < 44) return {41, 33 + (i + j) % 3, 52};
  return {70 + i * 2, 80 + j * 2, 90 + (i * j) % 80};
}

TBitmap Scene8() {
  TBitmap p(64, 48, 24);
  for (int i = 0; i < 64; ++i) {
    for (int j = 0; j < 48; ++j) {
      const auto c = SceneColour(i, j);
      p.SetPixel(i, j, MakeColor(c[0], c[1], c[2]));
    }
  }
  return p;
}

formats::TSampleRaster Scene16() {
  std::vector<std::uint16_t> samples(64 * 48 * 3);
  for (int j = 0; j < 48; ++j) {
    for (int i = 0; i < 64; ++i) {
      const auto c = SceneColour(i, j);
      // Samples between levels, so that a level would not stand for them.
      for (int k = 0; k < 3; ++k)
        samples[(j * 64 + i) * 3 + k] = static_cast<std::uint16_t>(c[k] * 257 - (i + k) % 7 * 9 * (c[k] > 0));
    }
  }
  return formats::TSampleRaster::FromSamples16(64, 48, 3, std::move(samples));
}

class RobustDetectionTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (formats::BuiltWithLibvips()) formats::StartVipsModule();
  }

  // The choice is a submenu of the picture's menu; the exact detection is chosen until the user
  // chooses otherwise, and the two are exclusive.
  void choiceInTheMenu() {
    TWindowHarness w;
    QMenu* menu = nullptr;
    for (QAction* action : w.form.PictureView()->ContextMenu()->actions()) {
      if (action->menu() != nullptr && action->text() == "点の検出") menu = action->menu();
    }
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->actions().size(), 2);
    QVERIFY(w.form.ExactDetectionAction()->isChecked());
    QVERIFY(!w.form.RobustDetectionAction()->isChecked());
    w.form.RobustDetectionAction()->trigger();
    QVERIFY(!w.form.ExactDetectionAction()->isChecked());
    w.form.ExactDetectionAction()->trigger();
    QVERIFY(!w.form.RobustDetectionAction()->isChecked());

    // The exact detection takes the hot pixel, as before, and outlines nothing.
    w.Load(w.WritePicture("scene.bmp", Scene8()));
    w.Press("Button3");
    QCOMPARE(w.Field("Edit5")->text(), QString("255"));
    QVERIFY(w.form.Image1->Areas()[0].Empty());
  }

  void fillsTheFieldsAndOutlinesTheAreas_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("additive");
    QTest::newRow("additive column") << QByteArray("Button3") << true;
    QTest::newRow("multiplicative column") << QByteArray("Button8") << false;
  }
  void fillsTheFieldsAndOutlinesTheAreas() {
    QFETCH(QByteArray, button);
    QFETCH(bool, additive);
    TWindowHarness w;
    const TBitmap scene = Scene8();
    w.Load(w.WritePicture("scene.bmp", scene));
    w.form.RobustDetectionAction()->trigger();
    w.Press(button.constData());
    QVERIFY(w.boxes.isEmpty());
    const removal::TRobustPoints p = removal::RobustPoints(scene);
    const TPoints rounded = removal::RoundedPoints(p);
    const int levels[6] = {rounded.BR, rounded.BG, rounded.BB, rounded.DR, rounded.DG, rounded.DB};
    const char* const* fields = additive ? kAdditive : kMultiplicative;
    for (int k = 0; k < 6; ++k) QCOMPARE(w.Field(fields[k])->text(), QString::number(levels[k]));
    QCOMPARE(w.Field(fields[0])->text(), QString("227"));  // the card, not the hot pixel
    QCOMPARE(w.Field(fields[0])->toolTip(),
             QStringLiteral("平均 %1 で除去します").arg(static_cast<double>(p.white[0]), 0, 'f', 3));
    QCOMPARE(w.form.Image1->Areas()[0], p.whiteArea);
    QCOMPARE(w.form.Image1->Areas()[1], p.blackArea);
    // Until the next command.
    w.Press("Button5");
    QVERIFY(w.form.Image1->Areas()[0].Empty());
    QVERIFY(w.form.Image1->Areas()[1].Empty());
  }

  // The removal takes the means behind the levels shown, on both depths, until a field is edited.
  void removesWithTheMeans_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("edit");
    for (const int depth : {8, 16}) {
      QTest::addRow("%d bits, additive", depth) << depth << QByteArray("Button9") << false;
      QTest::addRow("%d bits, filter", depth) << depth << QByteArray("Button10") << false;
      QTest::addRow("%d bits, additive, black red edited", depth) << depth << QByteArray("Button9") << true;
    }
  }
  void removesWithTheMeans() {
    QFETCH(int, depth);
    QFETCH(QByteArray, button);
    QFETCH(bool, edit);
    if (depth == 16 && !formats::BuiltWithLibvips()) QSKIP("16-bit pictures are read through libvips");
    TWindowHarness w;
    const formats::TPicture picture = depth == 16 ? formats::TPicture(Scene16()) : formats::TPicture(Scene8());
    if (depth == 16) {
      formats::TPicture written = picture;
      formats::WritePicture(std::move(written), formats::TFileFormat::Png, 95, {w.Path("scene.png").toStdString()});
      w.form.LoadAnyFile(w.Path("scene.png"));
    } else {
      w.Load(w.WritePicture("scene.bmp", *picture.Bmp()));
    }
    w.form.RobustDetectionAction()->trigger();
    const bool additive = button == "Button9";
    w.Press(additive ? "Button3" : "Button8");
    TPoints points = removal::FinePoints(removal::RobustPoints(picture));
    if (edit) {
      QLineEdit* field = w.Field("Edit10");
      field->setFocus();
      field->selectAll();
      QTest::keyClicks(field, "40");
      points.DR = 40 * 257;
    }
    w.Press(button.constData());
    QVERIFY(w.boxes.isEmpty());
    const removal::TRemovalKind kind =
        additive ? removal::TRemovalKind::Additive : removal::TRemovalKind::Multiplicative;
    const removal::TCorrection correction =
        removal::EstimateFine(kind, points, removal::DisplayLight(tmSRGB, {}), depth, {});
    formats::TPicture expected = picture;
    expected = correction.Corrected(std::move(expected));
    const formats::TPicture& shown = w.form.Image1->Held();
    if (depth == 16) {
      QVERIFY(shown.Samples()->Samples16() == expected.Samples()->Samples16());
    } else {
      QCOMPARE(test::Fingerprint(*shown.Bmp()), test::Fingerprint(*expected.Bmp()));
    }
    const auto colour = correction.Colour();
    const char* const levels[3] = {additive ? "Edit1" : "Edit8", additive ? "Edit2" : "Edit9",
                                   additive ? "Edit3" : "Edit13"};
    for (int k = 0; k < 3; ++k)
      QCOMPARE(w.Field(levels[k])->text(), QString::number(depth == 16 ? LevelOfSample16(colour[k]) : colour[k]));
  }

  // A picture smaller than the area: the box says why and the fields keep their texts.
  void refusesAPictureSmallerThanTheArea() {
    TWindowHarness w;
    w.Load(w.WritePicture("tiny.bmp", TBitmap(5, 5, 24)));
    w.form.RobustDetectionAction()->trigger();
    const QString before = w.Field("Edit5")->text();
    w.Press("Button3");
    QCOMPARE(w.boxes, QStringList{"頑健な検出ができません（the picture is 5 x 5 pixels, smaller than the 8 x 8 area "
                                  "robust detection averages）."});
    QCOMPARE(w.Field("Edit5")->text(), before);
  }
};

}  // namespace
}  // namespace detint

QTEST_MAIN(detint::RobustDetectionTest)
#include "robust_detection_test.moc"
