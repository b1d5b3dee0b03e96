// Edge cases of loading, removing and saving, driven through the window's buttons: estimates that
// fail at a later channel, scans that fail in pictures of fewer than 24 bits, run-length files,
// pictures without pixels, files that are not files, lack of memory and a real comma locale.
#include <locale.h>
#include <sys/stat.h>

#include <QProcess>
#include <QtTest>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "colour/additive.h"
#include "colour/detect.h"
#include "fields/conversions.h"
#include "picture/bmp_format.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "picture/memory.h"
#include "resources/sample_picture.h"
#include "window_harness.h"

Q_DECLARE_METATYPE(detint::TBitmap)

using namespace detint;
using namespace detint::test;

namespace {

quint32 C(int r, int g, int b) { return MakeColor(r, g, b); }

QStringList Texts(const TWindowHarness& w, const QStringList& names) {
  QStringList texts;
  for (const QString& name : names) texts << w.Field(name.toLatin1().constData())->text();
  return texts;
}

QString OutOfMemoryBox() {
  return QStringLiteral("システム エラー。コード: 8。\n") + QString::fromLocal8Bit(std::strerror(ENOMEM)) + ".";
}

const QStringList kAdditiveWorkedPoints{"Edit5=230", "Edit6=220", "Edit7=200", "Edit10=60", "Edit11=50", "Edit12=40"};
const QStringList kAdditivePointFields{"Edit5", "Edit6", "Edit7", "Edit10", "Edit11", "Edit12"};
const QStringList kAdditiveResultFields{"Edit4", "Edit1", "Edit2", "Edit3"};

// The display parameters the window starts with.
const TDisplayParams kDefaultParams{2.02334, 2.126775, 1.970057, 61.3, 147.26, 11.52};

QStringList PointTexts(const TPoints& p) {
  return {QString::number(p.BR), QString::number(p.BG), QString::number(p.BB),
          QString::number(p.DR), QString::number(p.DG), QString::number(p.DB)};
}

// A picture of 5 x 2 pixels in the given format, from two rows of colours.
TBitmap TwoRows(int bitsPerPixel, const std::array<std::array<TColor, 5>, 2>& rows) {
  TBitmap picture(5, 2, bitsPerPixel);
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 5; ++i) picture.SetPixel(i, j, rows[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)]);
  }
  return picture;
}

// Headers of a 24-bit picture of the given size with no pixel data, as a file of its own.
QByteArray HeadersOnly(std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> bytes(54, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  bmp::Put32(bytes.data() + 2, 54);
  bmp::Put32(bytes.data() + 10, 54);
  bmp::Put32(bytes.data() + 14, 40);
  bmp::Put32(bytes.data() + 18, static_cast<std::uint32_t>(width));
  bmp::Put32(bytes.data() + 22, static_cast<std::uint32_t>(height));
  bmp::Put16(bytes.data() + 26, 1);
  bmp::Put16(bytes.data() + 28, 24);
  return Bytes(bytes);
}

}  // namespace

class EdgeCasesTest : public QObject {
  Q_OBJECT

 private slots:
  void laterChannelFails_data();
  void laterChannelFails();
  void scanFailsInSmallFormats_data();
  void scanFailsInSmallFormats();
  void sampleSavedAsStored();
  void commaLocale();
  void runLengthFiles_data();
  void runLengthFiles();
  void noPixelsOnOneSide_data();
  void noPixelsOnOneSide();
  void unreadableFiles_data();
  void unreadableFiles();
  void bmpReaderFilesGivenAtStart_data();
  void bmpReaderFilesGivenAtStart();
};

void EdgeCasesTest::laterChannelFails_data() {
  QTest::addColumn<QByteArray>("button");
  QTest::addColumn<QStringList>("typed");
  QTest::addColumn<QStringList>("changes");
  QTest::addColumn<QString>("box");
  const QString zeroDivide = "0 による浮動小数点数除算.";
  const QString overflow = "浮動小数点数のオーバーフロー.";
  const QStringList filterPoints{"Edit14=230", "Edit15=200", "Edit16=120"};
  // A gamma of 0 reads every level of its channel as full light, then fails converting that
  // channel's estimated light back to a level; a gamma of 1e-300 overflows there instead.
  QTest::newRow("additive, green gamma 0: fails at the green level")
      << QByteArray("Button6") << kAdditiveWorkedPoints + QStringList{"Edit22=0"}
      << QStringList{"Edit4=76", "Edit1=121"} << zeroDivide;
  QTest::newRow("additive, blue gamma 0: fails at the blue level")
      << QByteArray("Button6") << kAdditiveWorkedPoints + QStringList{"Edit23=0"}
      << QStringList{"Edit4=76", "Edit1=121", "Edit2=97"} << zeroDivide;
  QTest::newRow("additive, blue gamma 1e-300: overflows at the blue level")
      << QByteArray("Button6") << kAdditiveWorkedPoints + QStringList{"Edit23=1e-300"}
      << QStringList{"Edit4=76", "Edit1=121", "Edit2=97"} << overflow;
  QTest::newRow("multiplicative, green gamma 0: fails at the green level")
      << QByteArray("Button7") << filterPoints + QStringList{"Edit22=0"} << QStringList{"Edit20=23", "Edit8=222"}
      << zeroDivide;
  QTest::newRow("multiplicative, blue gamma 0: fails at the blue level")
      << QByteArray("Button7") << filterPoints + QStringList{"Edit23=0"}
      << QStringList{"Edit20=60", "Edit8=187", "Edit9=0"} << zeroDivide;
}

// An estimate that fails at the green or the blue level leaves the transparency and the levels
// reported before it on show; the later level fields, the swatch and the pictures keep what they had.
void EdgeCasesTest::laterChannelFails() {
  QFETCH(QByteArray, button);
  QFETCH(QStringList, typed);
  QFETCH(QStringList, changes);
  QFETCH(QString, box);
  TWindowHarness w;
  w.Load(w.WritePicture("in.bmp", RowPicture({C(128, 128, 128), C(200, 100, 50)})));
  Type(w, typed);
  const QStringList before = WindowState(w.form);
  w.Press(button.constData());
  QCOMPARE(w.boxes, QStringList{box});
  QCOMPARE(WindowState(w.form), WithChanges(before, changes));
}

void EdgeCasesTest::scanFailsInSmallFormats_data() {
  QTest::addColumn<TBitmap>("original");
  // With a red gamma of -2 only a red level of 0 fails; it is at column 2, row 1, the sixth
  // pixel in scan order, so the scan stops inside a row and, at 4 bits, inside a byte.
  const std::array<std::array<TColor, 5>, 2> cube{
      {{C(102, 153, 204), C(51, 102, 153), C(153, 153, 153), C(204, 102, 51), C(255, 51, 102)},
       {C(204, 204, 0), C(153, 0, 51), C(0, 102, 204), C(51, 51, 51), C(255, 255, 255)}}};
  const std::array<std::array<TColor, 5>, 2> standard{
      {{C(128, 0, 0), C(255, 255, 255), C(192, 192, 192), C(255, 0, 0), C(128, 128, 128)},
       {C(128, 128, 0), C(128, 0, 128), C(0, 128, 128), C(255, 0, 255), C(255, 255, 0)}}};
  QTest::newRow("8 bits, colour table") << TwoRows(8, cube);
  QTest::newRow("4 bits, colour table") << TwoRows(4, standard);
  QTest::newRow("16 bits, 5-5-5") << TwoRows(16, cube);
  QTest::newRow("24 bits") << TwoRows(24, cube);
}

// A removal that fails in its scan on a picture of fewer than 24 bits: the displayed picture is
// unchanged, the working picture holds the pixels before the failing one as the format stores
// them, the others as before, and every field and the swatch show the estimate.
void EdgeCasesTest::scanFailsInSmallFormats() {
  QFETCH(TBitmap, original);
  TWindowHarness w;
  w.Load(w.WritePicture("in.bmp", original));
  QCOMPARE(Fingerprint(w.form.Image3->Picture()), Fingerprint(original));
  Type(w, {"Edit21=-2", "Edit5=200", "Edit10=20"});
  const QStringList before = WindowState(w.form);
  w.Press("Button6");

  // The per-pixel reference scan of the colour core, into a copy of the same format.
  TDisplayParams params = kDefaultParams;
  params.gammaR = -2;
  const TAdditiveEstimate e = EstimateAdditive(TPoints{200, 255, 255, 20, 0, 0}, tmMeasuredGamma, params);
  TBitmap partial = original;
  QString message;
  try {
    RemoveAdditiveLiteral(original, partial, e, tmMeasuredGamma, params);
  } catch (const Exception& error) {
    message = QString::fromUtf8(error.what());
  }
  QCOMPARE(message, QStringLiteral("0 による浮動小数点数除算"));
  QVERIFY(partial.Pixel(0, 0) != original.Pixel(0, 0));  // the pixels before were written
  for (const auto& [i, j] : {std::pair{2, 1}, std::pair{3, 0}, std::pair{4, 1}}) {
    QCOMPARE(partial.Pixel(i, j), original.Pixel(i, j));  // the failing one and those after were not
  }

  QCOMPARE(w.boxes, QStringList{message + "."});
  QCOMPARE(WindowState(w.form), WithChanges(before, {"Edit4=100", "Edit1=0", "Edit2=0", "Edit3=0",
                                                     Swatch("Shape1", e.Color()), "Image3=" + Fingerprint(partial)}));
  QCOMPARE(w.form.Image3->Picture().BitsPerPixel(), original.BitsPerPixel());
  QVERIFY(w.form.Image3->Picture().ColourTable() == original.ColourTable());
}

// The sample picture saved as the window starts, and again after a removal and a restore, is
// the stored sample file byte for byte.
void EdgeCasesTest::sampleSavedAsStored() {
  QFile stored(QString::fromLatin1(kSampleResource));
  QVERIFY(stored.open(QIODevice::ReadOnly));
  const QByteArray sample = stored.readAll();
  QCOMPARE(sample.size(), 2654262);

  TWindowHarness w;
  w.SaveAs(w.Path("sample.bmp"));
  QCOMPARE(w.boxes, QStringList());
  QVERIFY(FileBytes(w.Path("sample.bmp")) == sample);

  Type(w, kAdditiveWorkedPoints);
  w.Press("Button9");
  w.form.Button5->click();
  w.SaveAs(w.Path("restored.bmp"));
  QCOMPARE(w.boxes, QStringList());
  QVERIFY(FileBytes(w.Path("restored.bmp")) == sample);
}

// Under a real locale whose decimal separator is a comma, the display parameters take a comma and
// the point of their stored texts. The check runs in a copy of this test program started in that locale, as a
// user's session would start the window.
void EdgeCasesTest::commaLocale() {
  const char* const kCommaLocale = "de_DE.UTF-8";
  if (UserFormatSettings().DecimalSeparator != ",") {
    const locale_t comma = newlocale(LC_NUMERIC_MASK, kCommaLocale, static_cast<locale_t>(nullptr));
    if (comma == static_cast<locale_t>(nullptr)) QSKIP("no de_DE.UTF-8 locale here (scripts/setup.sh makes it)");
    freelocale(comma);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("LANGUAGE");
    environment.insert("LC_ALL", kCommaLocale);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"commaLocale"});
    const bool finished = child.waitForFinished(120000);
    if (!finished) child.kill();
    const QByteArray output = child.readAll();
    QVERIFY2(finished, output.constData());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : EdgeCasesTest::commaLocale()"), output.constData());
    return;
  }

  // The stored texts have points, and read: the removal with the defaults gives what the estimate
  // gives with the default display.
  TWindowHarness w;
  Type(w, kAdditiveWorkedPoints);
  w.Press("Button6");
  QCOMPARE(w.boxes, QStringList());
  const TAdditiveEstimate stored =
      EstimateAdditive(TPoints{230, 220, 200, 60, 50, 40}, tmMeasuredGamma, kDefaultParams);
  QCOMPARE(Texts(w, kAdditiveResultFields), QStringList({QString::number(stored.Trounded), QString::number(stored.STR),
                                                         QString::number(stored.STG), QString::number(stored.STB)}));

  // Commas, the locale's own separator, read as well.
  Type(w, {"Edit21=2,2", "Edit22=2,126775", "Edit23=1,970057", "Edit24=61,3", "Edit25=147,26", "Edit26=11,52"});
  w.Press("Button6");
  QCOMPARE(w.boxes, QStringList());
  TDisplayParams params = kDefaultParams;
  params.gammaR = 2.2;
  const TAdditiveEstimate e = EstimateAdditive(TPoints{230, 220, 200, 60, 50, 40}, tmMeasuredGamma, params);
  QCOMPARE(Texts(w, kAdditiveResultFields), QStringList({QString::number(e.Trounded), QString::number(e.STR),
                                                         QString::number(e.STG), QString::number(e.STB)}));
  QCOMPARE(w.form.Shape1->BrushColor(), e.Color());

  // A thousands separator is still refused.
  const QStringList before = WindowState(w.form);
  Type(w, {"Edit21=2.200,5"});
  w.Press("Button6");
  QCOMPARE(w.boxes, QStringList{"'2.200,5' は浮動小数点数ではありません."});
  QCOMPARE(WindowState(w.form), WithChanges(before, {"Edit21=2.200,5"}));
}

void EdgeCasesTest::runLengthFiles_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<int>("bitsPerPixel");
  // Whether the removal below moves some pixel to another colour of the table; with a table of
  // a few pure colours every corrected pixel may fall back on its own colour.
  QTest::addColumn<bool>("changes");
  const QString golden = QStringLiteral(DETINT_PICTURE_GOLDEN_DIR);
  const QString corpus = QStringLiteral(DETINT_DATA_DIR) + "/bmpsuite/g";
  QTest::newRow("8 bits, F fixture") << golden + "/f_pal8_rle.bmp" << 8 << false;
  QTest::newRow("4 bits, F fixture") << golden + "/f_pal4_rle.bmp" << 4 << false;
  QTest::newRow("8 bits, corpus") << corpus + "/pal8rle.bmp" << 8 << true;
  QTest::newRow("4 bits, corpus") << corpus + "/pal4rle.bmp" << 4 << false;
}

// A run-length-encoded file through every command: it loads in its own format, detection finds
// its points, saving it unchanged gives the file back, a removal writes pixels of the same format
// that save uncompressed, and a restore brings the file's bytes back for saving.
void EdgeCasesTest::runLengthFiles() {
  QFETCH(QString, path);
  QFETCH(int, bitsPerPixel);
  QFETCH(bool, changes);
  QVERIFY2(QFileInfo::exists(path), qPrintable("no file " + path));
  const QByteArray file = FileBytes(path);
  const TBitmap original = LoadBmp(path.toStdString());
  QCOMPARE(original.BitsPerPixel(), bitsPerPixel);

  TWindowHarness w;
  w.Load(path);
  QCOMPARE(w.boxes, QStringList());
  for (TImage* image : {w.form.Image1, w.form.Image2, w.form.Image3}) {
    QCOMPARE(Fingerprint(image->Picture()), Fingerprint(original));
  }
  QCOMPARE(w.form.Image1->size(), QSize(original.Width(), original.Height()));

  w.Press("Button3");
  QCOMPARE(Texts(w, kAdditivePointFields), PointTexts(DetectPoints(original)));
  w.SaveAs(w.Path("detected.bmp"));
  QVERIFY(FileBytes(w.Path("detected.bmp")) == file);

  // Points of a strong overlay, so that the removal changes pixels of any picture.
  Type(w, kAdditiveWorkedPoints);
  w.Press("Button9");
  TBitmap corrected = original;
  RemoveAdditiveLiteral(original, corrected, EstimateAdditive(TPoints{230, 220, 200, 60, 50, 40}, tmSRGB, {}), tmSRGB,
                        {});
  QCOMPARE(Fingerprint(corrected) != Fingerprint(original), changes);
  QCOMPARE(Fingerprint(w.form.Image1->Picture()), Fingerprint(corrected));
  // Written pixels, changed or not, end the picture's tie to the run-length file.
  QVERIFY(!w.form.Image1->Picture().RunLengthFile());
  QCOMPARE(Fingerprint(w.form.Image3->Picture()), Fingerprint(corrected));
  QCOMPARE(Fingerprint(w.form.Image2->Picture()), Fingerprint(original));
  w.SaveAs(w.Path("corrected.bmp"));
  const QByteArray saved = FileBytes(w.Path("corrected.bmp"));
  QVERIFY(saved.size() >= 54);
  QCOMPARE(bmp::Get16(reinterpret_cast<const std::uint8_t*>(saved.constData()) + 28), std::uint32_t(bitsPerPixel));
  QCOMPARE(bmp::Get32(reinterpret_cast<const std::uint8_t*>(saved.constData()) + 30), std::uint32_t(bmp::kRgb));
  const TBitmap reread = LoadBmp(w.Path("corrected.bmp").toStdString());
  QCOMPARE(Fingerprint(reread), Fingerprint(corrected));

  w.form.Button5->click();
  QCOMPARE(Fingerprint(w.form.Image1->Picture()), Fingerprint(original));
  w.SaveAs(w.Path("restored.bmp"));
  QVERIFY(FileBytes(w.Path("restored.bmp")) == file);
  QCOMPARE(w.boxes, QStringList());
}

void EdgeCasesTest::noPixelsOnOneSide_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::newRow("width 0") << 0 << 5;
  QTest::newRow("height 0") << 5 << 0;
  QTest::newRow("width 0, top-down") << 0 << -3;
}

// A picture with no pixels but a size on one side loads at that size; detection then writes
// 0, 0, 0 as the white point and 255, 255, 255 as the black point into both columns.
void EdgeCasesTest::noPixelsOnOneSide() {
  QFETCH(int, width);
  QFETCH(int, height);
  TWindowHarness w;
  w.Load(w.WriteFile("flat.bmp", HeadersOnly(width, height)));
  QCOMPARE(w.boxes, QStringList());
  const QSize size(width, std::abs(height));
  QCOMPARE(w.form.Image1->size(), size);
  for (TImage* image : {w.form.Image1, w.form.Image2, w.form.Image3}) {
    QCOMPARE(QSize(image->Picture().Width(), image->Picture().Height()), size);
  }
  w.Press("Button3");
  w.Press("Button8");
  QCOMPARE(w.boxes, QStringList());
  const QStringList detected{"0", "0", "0", "255", "255", "255"};
  QCOMPARE(Texts(w, kAdditivePointFields), detected);
  QCOMPARE(Texts(w, {"Edit14", "Edit15", "Edit16", "Edit17", "Edit18", "Edit19"}), detected);
  QCOMPARE(QSize(w.form.Image1->Picture().Width(), w.form.Image1->Picture().Height()), size);
}

void EdgeCasesTest::unreadableFiles_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("box");  // %1 the full path
  const QString notAFile =
      QStringLiteral("ファイル %1 は開けません。 ") + QString::fromLocal8Bit(std::strerror(EINVAL)) + " ";
  QTest::newRow("named pipe") << "fifo" << notAFile;
  QTest::newRow("endless device") << "/dev/zero" << notAFile;
  QTest::newRow("storage beyond the picture limit") << "huge" << OutOfMemoryBox();
  QTest::newRow("256 MiB with 128 MiB free") << "256 MiB" << OutOfMemoryBox();
}

// Files that cannot become a picture: the box says why, in two lines for lack of memory, and
// nothing in the window changes.
void EdgeCasesTest::unreadableFiles() {
  QFETCH(QString, kind);
  QFETCH(QString, box);
  TWindowHarness w;
  QString path;
  std::uint64_t freeMemory = 0;  // unknown: nothing refused up front
  if (kind == "fifo") {
    path = w.Path("pipe.bmp");
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
  } else if (kind == "huge") {
    path = w.WriteFile("huge.bmp", HeadersOnly(0x7FFFFFFF, 2));
  } else if (kind == "256 MiB") {
    path = w.WriteFile("256.bmp", HeadersOnly(8192, 10923));
    freeMemory = 128u << 20;
  } else {
    path = kind;
  }
  SetAvailableMemorySource([freeMemory] { return freeMemory; });
  const QStringList before = WindowState(w.form);
  w.Load(path);
  SetAvailableMemorySource({});
  QCOMPARE(w.boxes, QStringList{box.contains("%1") ? box.arg(path) : box});
  QCOMPARE(WindowState(w.form), before);
  QCOMPARE(w.boxes.value(0).count(QLatin1Char('\n')), box.count(QLatin1Char('\n')));
}

void EdgeCasesTest::bmpReaderFilesGivenAtStart_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("box");  // %1 the full path; empty: the empty picture loads
  const auto cannotOpen = [](int error) {
    return QStringLiteral("ファイル %1 は開けません。 ") + QString::fromLocal8Bit(std::strerror(error)) + " ";
  };
  QTest::newRow("empty file") << "empty" << QString();
  QTest::newRow("one byte") << "one byte" << QStringLiteral("ストリームからの読み取りエラー.");
  QTest::newRow("folder") << "folder" << cannotOpen(EISDIR);
  QTest::newRow("endless device") << "/dev/zero" << cannotOpen(EINVAL);
  QTest::newRow("named pipe without a writer") << "fifo" << cannotOpen(EINVAL);
}

// A name given at start may be a picture of any format, yet what only the BMP reader takes is
// taken as the load button takes it: the same box or the same empty picture, and nothing waits
// on the pipe or reads the device.
void EdgeCasesTest::bmpReaderFilesGivenAtStart() {
  QFETCH(QString, kind);
  QFETCH(QString, box);
  TWindowHarness w;
  QString path = kind;
  if (kind == "empty") path = w.WriteFile("empty.bmp", QByteArray(""));
  if (kind == "one byte") path = w.WriteFile("one.bmp", QByteArray("B"));
  if (kind == "folder") path = w.dir.path();
  if (kind == "fifo") {
    path = w.Path("pipe.bmp");
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
  }
  const QStringList expected =
      box.isEmpty() ? QStringList() : QStringList{box.contains("%1") ? box.arg(QDir::cleanPath(path)) : box};
  w.Load(path);
  QCOMPARE(w.boxes, expected);
  const QStringList loaded = WindowState(w.form);
  QCOMPARE(loaded.last(), box.isEmpty() ? QString("Image1 size=0x0") : QString("Image1 size=1169x825"));

  TWindowHarness started;
  started.form.LoadWhenStarted(path);
  if (!box.isEmpty()) QTRY_COMPARE(started.boxes, expected);
  QTRY_COMPARE(WindowState(started.form), loaded);
  QCOMPARE(started.boxes, expected);
}

QTEST_MAIN(EdgeCasesTest)
#include "edge_cases_test.moc"
