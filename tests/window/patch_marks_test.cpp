// The window's patches: Shift + drag adds one, the picture's menu marks and removes them, and a fit
// fills a column's point fields with the fitted points, which the removal then takes.
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <cmath>

#include "formats/picture_writer.h"
#include "formats/vips/vips_client.h"
#include "removal/correction.h"
#include "removal/light.h"
#include "removal/patch_fit.h"
#include "window_harness.h"

namespace detint {
namespace {

using test::TWindowHarness;

// Order matters: the first three fields hold the white point's red, green and blue, the last three
// the black point's. The fit test compares them by index with the six values of PointSamples.
const char* const kAdditive[6] = {"Edit5", "Edit6", "Edit7", "Edit10", "Edit11", "Edit12"};

// The sRGB curve from a level of 0 to 255 to linear light. Level 10 (0.039) falls on the straight
// part, level 11 (0.043) on the power part.
double Decode(int level) {
  const double e = level / 255.0;
  return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}
// Inverse of Decode, rounded to the nearest level. It doesn't clamp, so l must lie in 0 to 1;
// Cards keeps to that because it mixes two lights of that range with shares that add up to 1.
int Encode(double l) {
  return static_cast<int>(std::lround(255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055)));
}

// 64 x 48 pixels under an overlay (80 % of the source's light passes) in sRGB's light: a white
// card at (4, 4), a black one at (24, 4), grey cards of levels 60, 128 and 190 below them, all
// 12 x 12, on a background of varied colours.
TBitmap Cards() {
  const double share = 0.8, overlay[3] = {0.8, 0.4, 0.1};
  TBitmap p(64, 48, 24);
  for (int i = 0; i < 64; ++i) {
    for (int j = 0; j < 48; ++j) {
      // The background stays within a level's range: red peaks at 40 + 63 * 3 = 229, green at 60 +
      // 47 * 3 = 201.
      int level[3] = {40 + i * 3, 60 + j * 3, 90};
      // Replaces the background inside its half-open square, so a card at 4 covers pixels 4 to 15.
      // It writes to level, hence all the cards come before the mix below.
      const auto card = [&](int x, int y, int l) {
        if (i >= x && i < x + 12 && j >= y && j < y + 12) level[0] = level[1] = level[2] = l;
      };
      card(4, 4, 255);
      card(24, 4, 0);
      card(4, 24, 60);
      card(24, 24, 128);
      card(44, 24, 190);
      int out[3];
      // The mix is made in linear light, not on levels. White's red becomes 0.8 * 1 + 0.2 * 0.8 =
      // 0.96, level 250; black's red becomes 0.16, level 111.
      for (int c = 0; c < 3; ++c) out[c] = Encode(share * Decode(level[c]) + (1 - share) * overlay[c]);
      p.SetPixel(i, j, MakeColor(out[0], out[1], out[2]));
    }
  }
  return p;
}

class PatchMarksTest : public QObject {
  Q_OBJECT

  static void Drag(TWindowHarness& w, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers) {
    QTest::mousePress(w.form.Image1, Qt::LeftButton, modifiers, from);
    // Built by hand because QTest::mouseMove takes no modifiers. A move has no button of its own,
    // so the left one appears only among those held down.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(w.form.Image1->mapToGlobal(to)), Qt::NoButton,
                     Qt::LeftButton, modifiers);
    QApplication::sendEvent(w.form.Image1, &move);
    QTest::mouseRelease(w.form.Image1, Qt::LeftButton, modifiers, to);
  }

  // Opens the picture's menu over pixel at and triggers its patch entry named text.
  static void MenuAt(TWindowHarness& w, QPoint at, const QString& text) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w.form.Image1->mapToGlobal(at));
    QApplication::sendEvent(w.form.Image1, &event);
    QMenu* patches = nullptr;
    for (QAction* action : w.form.PictureView()->ContextMenu()->actions()) {
      if (action->menu() != nullptr && action->text() == "パッチ") patches = action->menu();
    }
    // A failure here returns from this helper alone, before the null menu is used; the calling
    // test runs on.
    QVERIFY(patches != nullptr);
    w.form.PictureView()->ContextMenu()->hide();
    // A text that matches no entry triggers nothing, so callers check the effect afterwards.
    for (QAction* action : patches->actions()) {
      if (action->text() == text) action->trigger();
    }
  }

 private slots:
  void initTestCase() {
    if (formats::BuiltWithLibvips()) formats::StartVipsModule();
  }

  void shiftDragAddsAPatchAndTheMenuMarksIt() {
    TWindowHarness w;
    w.Load(w.WritePicture("cards.bmp", Cards()));
    Drag(w, {5, 5}, {14, 14}, Qt::NoModifier);  // a plain drag marks, and adds nothing
    QVERIFY(w.form.Patches().empty());
    Drag(w, {5, 5}, {14, 14}, Qt::ShiftModifier);
    QCOMPARE(w.form.Patches().size(), std::size_t{1});
    // Both ends of the drag belong to the patch: 14 - 5 + 1 = 10 pixels each way.
    QCOMPARE(w.form.Patches()[0].rect, (TPixelRect{5, 5, 10, 10}));
    QCOMPARE(w.form.Patches()[0].kind, TPatchKind::Neutral);
    QCOMPARE(w.form.Image1->PatchMarks().size(), std::size_t{1});
    QCOMPARE(w.form.Image1->PatchMarks()[0].number, 1);

    MenuAt(w, {8, 8}, "白にする");
    QCOMPARE(w.form.Patches()[0].kind, TPatchKind::White);
    // Pixel (40, 40) lies outside the only patch, which ends at 14, so the entry has nothing to
    // mark and a box says so.
    MenuAt(w, {40, 40}, "黒にする");
    QCOMPARE(w.boxes, QStringList{"カーソルの下にパッチがありません."});
    Drag(w, {10, 10}, {20, 20}, Qt::ShiftModifier);  // overlaps the first
    // The boxes pile up over the test, so the overlap message is the second one.
    QCOMPARE(w.boxes.size(), 2);
    QCOMPARE(w.boxes[1], QString("パッチが他のパッチと重なっています."));
    QCOMPARE(w.form.Patches().size(), std::size_t{1});
    MenuAt(w, {8, 8}, "削除");
    QVERIFY(w.form.Patches().empty());
    QVERIFY(w.form.Image1->PatchMarks().empty());
  }

  // The fit fills the additive column with the fitted points, kept on the 16-bit scale behind the
  // levels shown, reports both models, and the removal then takes those points, at either depth.
  void fitFillsTheColumnAndTheRemovalTakesIt_data() {
    QTest::addColumn<int>("depth");
    QTest::newRow("8 bits") << 8;
    QTest::newRow("16 bits") << 16;
  }
  void fitFillsTheColumnAndTheRemovalTakesIt() {
    QFETCH(int, depth);
    if (depth == 16 && !formats::BuiltWithLibvips()) QSKIP("16-bit pictures are read through libvips");
    TWindowHarness w;
    const TBitmap cards = Cards();
    formats::TPicture picture = formats::TPicture(cards);
    if (depth == 16) {
      std::vector<std::uint16_t> samples;
      for (int j = 0; j < cards.Height(); ++j) {
        for (int i = 0; i < cards.Width(); ++i) {
          const TColor c = cards.Pixel(i, j);
          // 257 is 65535 / 255, so each level maps exactly: 255 to 65535, 128 to 32896. Samples go
          // in row by row, red, green, blue.
          for (int level : {RedOf(c), GreenOf(c), BlueOf(c)})
            samples.push_back(static_cast<std::uint16_t>(level * 257));
        }
      }
      picture = formats::TSampleRaster::FromSamples16(cards.Width(), cards.Height(), 3, std::move(samples));
      // A copy is given away to the writer, since picture is still needed for the fit and the
      // expected result.
      formats::TPicture written = picture;
      formats::WritePicture(std::move(written), formats::TFileFormat::Png, 95, {w.Path("cards.png").toStdString()});
      w.form.LoadAnyFile(w.Path("cards.png"));
    } else {
      w.Load(w.WritePicture("cards.bmp", cards));
    }
    w.ChooseModel(1);
    w.form.FitAction(0)->trigger();
    QCOMPARE(w.boxes, QStringList{"パッチがありません（Shift を押しながらドラッグして加えます）."});
    // Cleared so that the checks below see only boxes from the real fit and the removal.
    w.boxes.clear();
    // Each drag takes 10 x 10 pixels inside a 12 x 12 card, leaving a one-pixel margin, so no
    // background enters a patch. The three greys keep the default neutral kind.
    for (const QPoint at : {QPoint{5, 5}, QPoint{25, 5}, QPoint{5, 25}, QPoint{25, 25}, QPoint{45, 25}})
      Drag(w, at, at + QPoint(9, 9), Qt::ShiftModifier);
    MenuAt(w, {8, 8}, "白にする");
    MenuAt(w, {28, 8}, "黒にする");
    w.form.FitAction(0)->trigger();
    QVERIFY2(w.boxes.isEmpty(), qPrintable(w.boxes.join("; ")));
    QCOMPARE(w.notes.size(), 1);
    QVERIFY(w.notes[0].startsWith("加法: 透明度 "));
    QVERIFY(w.notes[0].contains("よく合うのは加法"));

    std::vector<removal::TPatchInput> inputs;
    for (const TPatch& p : w.form.Patches()) inputs.push_back({p, "", std::nullopt, true});
    const removal::TLight light = removal::DisplayLight(tmSRGB, {});
    // The same fit made outside the window, from its own patches, gives the points at full
    // precision to compare with.
    const removal::TPatchFit fit = removal::FitPatches(picture, inputs, light);
    QVERIFY(fit.fit.additive);
    // The tolerance leaves room for the cards having been rounded to 8-bit levels.
    QVERIFY(std::fabs(fit.fit.additive->share - 0.8) < 0.002);
    const std::array<int, 6> samples =
        removal::PointSamples(removal::AbsoluteLight(removal::PointsOf(*fit.fit.additive), light), light, kScale16);
    // The fields show 8-bit levels, so the 16-bit samples are divided by 257 and rounded.
    for (int k = 0; k < 6; ++k)
      QCOMPARE(w.Field(kAdditive[k])->text(), QString::number(std::lround(samples[k] / 257.0)));

    w.Press("Button9");
    QVERIFY(w.boxes.isEmpty());
    QCOMPARE(w.Field("Edit4")->text(), QString("80"));
    // Taken from the 16-bit samples, not from the fields' text, whose rounding can move a point by
    // up to 128 steps of 65535.
    const TPoints points{samples[0], samples[1], samples[2], samples[3], samples[4], samples[5]};
    const removal::TCorrection expected =
        depth == 16 ? removal::Estimate(removal::TRemovalKind::Additive, points, light, 16, {})
                    : removal::EstimateFine(removal::TRemovalKind::Additive, points, light, 8, {});
    // The last use of picture, which is moved from here.
    formats::TPicture corrected = expected.Corrected(std::move(picture));
    const formats::TPicture& shown = w.form.Image1->Held();
    if (depth == 16) {
      QVERIFY(shown.Samples()->Samples16() == corrected.Samples()->Samples16());
    } else {
      // Pixel (30, 30) is in the grey card of level 128. Pixel (8, 8) is in the white card, which
      // has to come back to full white from its tinted 250, 241, 234.
      QCOMPARE(shown.Bmp()->Pixel(30, 30), corrected.Bmp()->Pixel(30, 30));
      QCOMPARE(shown.Bmp()->Pixel(8, 8), MakeColor(255, 255, 255));
    }
  }
};

}  // namespace
}  // namespace detint

QTEST_MAIN(detint::PatchMarksTest)
#include "patch_marks_test.moc"
