// Tests of the built-in sample picture: its file format, and that removing its overlay gives the scene back.
#include "resources/sample_picture.h"

#include <QFile>
#include <QtTest>
#include <cstdlib>
#include <cstring>

#include "colour/additive.h"
#include "colour/detect.h"
#include "resources/sample_scene.h"

using namespace detint;

namespace {

std::uint32_t U32(const QByteArray& b, int at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.constData() + at, 4);  // little-endian host, as the file
  return v;
}

std::uint16_t U16(const QByteArray& b, int at) {
  std::uint16_t v = 0;
  std::memcpy(&v, b.constData() + at, 2);
  return v;
}

}  // namespace

class SamplePictureTest : public QObject {
  Q_OBJECT

 private slots:
  void fileFormat();
  void isTheSceneUnderTheOverlay();
  void removalGivesTheSceneBack();
};

// An uncompressed bottom-up 24-bit BMP with a 40-byte header and no colour table.
void SamplePictureTest::fileFormat() {
  QFile file(QString::fromLatin1(kSampleResource));
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  QCOMPARE(bytes.size(), 2654262);
  QCOMPARE(bytes.left(2), QByteArray("BM"));
  QCOMPARE(U32(bytes, 2), 2654262u);  // file size
  QCOMPARE(U32(bytes, 10), 54u);      // pixel offset: no masks, no colour table
  QCOMPARE(U32(bytes, 14), 40u);      // header size
  QCOMPARE(U32(bytes, 18), 1152u);    // width
  QCOMPARE(U32(bytes, 22), 768u);     // height, positive: bottom-up
  QCOMPARE(U16(bytes, 26), 1);        // planes
  QCOMPARE(U16(bytes, 28), 24);       // bits per pixel
  QCOMPARE(U32(bytes, 30), 0u);       // no compression
  QCOMPARE(U32(bytes, 46), 0u);       // colours used

  const TBitmap sample = SamplePicture();
  QCOMPARE(sample.Width(), kSampleWidth);
  QCOMPARE(sample.Height(), kSampleHeight);
  QCOMPARE(sample.BitsPerPixel(), 24);
}

// The embedded picture is exactly what the scene and the overlay make now: nothing stale.
void SamplePictureTest::isTheSceneUnderTheOverlay() {
  TBitmap expected(kSampleWidth, kSampleHeight, 24);
  PaintCleanScene(expected);
  ApplySampleOverlay(expected);
  const TBitmap sample = SamplePicture();
  for (int i = 0; i < kSampleWidth; ++i) {
    for (int j = 0; j < kSampleHeight; ++j) {
      if (sample.Pixel(i, j) != expected.Pixel(i, j)) QFAIL(qPrintable(QString("pixel %1, %2 differs").arg(i).arg(j)));
    }
  }
}

// Detection and the sRGB additive removal recover the clean scene within 2 levels per channel,
// from a picture with a strong bluish cast.
void SamplePictureTest::removalGivesTheSceneBack() {
  const TBitmap sample = SamplePicture();
  const TPoints points = DetectPoints(sample);
  // The cast: the black point is lifted much more in blue than in red, and the white point is dimmed.
  QVERIFY2(points.DB - points.DR >= 50, "the black point is not bluish");
  QVERIFY(points.BR < 230 && points.BG < 230);
  const TAdditiveEstimate estimate = EstimateAdditive(points, tmSRGB, TDisplayParams{});
  QVERIFY(estimate.T < 70);

  TBitmap recovered(kSampleWidth, kSampleHeight, 24);
  RemoveAdditive(sample, recovered, estimate, tmSRGB, TDisplayParams{});

  TBitmap scene(kSampleWidth, kSampleHeight, 24);
  PaintCleanScene(scene);
  int worst = 0, worstI = 0, worstJ = 0;
  for (int i = 0; i < kSampleWidth; ++i) {
    for (int j = 0; j < kSampleHeight; ++j) {
      const TColor a = recovered.Pixel(i, j), b = scene.Pixel(i, j);
      const int off =
          std::max({std::abs(RedOf(a) - RedOf(b)), std::abs(GreenOf(a) - GreenOf(b)), std::abs(BlueOf(a) - BlueOf(b))});
      if (off > worst) worst = off, worstI = i, worstJ = j;
    }
  }
  QVERIFY2(worst <= 2, qPrintable(QString("%1 levels off at pixel %2, %3").arg(worst).arg(worstI).arg(worstJ)));
}

QTEST_MAIN(SamplePictureTest)
#include "sample_picture_test.moc"
