// Tests of the pictures of other formats in the window, driven through its picture menu, drops
// and buttons: opening each format at 8 and 16 bits with alpha and a profile, detection, both
// removals under both models against detint-cli, a removal into storage made ready for it, saving
// in each format, and failures.

// libvips before Qt, whose keyword macros (signals) would break glib's headers.
// clang-format off
#include <vips/vips8>
// clang-format on
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <QtTest>
#include <cstdint>
#include <vector>

#include "formats/sample_raster.h"
#include "formats/vips/vips_client.h"
#include "shown_window.h"
#include "vips_files.h"
#include "window/format_dialogs.h"
#include "window_harness.h"

using namespace detint;
using namespace detint::test;
using vips::VImage;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

constexpr int kWidth = 7;  // odd, so that a flip or a padding fault shows
constexpr int kHeight = 5;

// A sample of band b at pixel (i, j): every band different, 16-bit samples spread over their
// whole range, the alpha from transparent to opaque.
int SampleAt(int i, int j, int b, bool deep) {
  const int value = (i * 7919 + j * 104729 + b * 31337 + 4000) % 65536;
  return deep ? value : value / 257;
}

// A kWidth x kHeight picture of bands samples per pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA).
VImage Varied(int bands, bool deep) {
  std::vector<std::uint16_t> wide;
  std::vector<std::uint8_t> narrow;
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      for (int b = 0; b < bands; ++b) {
        wide.push_back(static_cast<std::uint16_t>(SampleAt(i, j, b, true)));
        narrow.push_back(static_cast<std::uint8_t>(SampleAt(i, j, b, false)));
      }
    }
  }
  const bool grey = bands <= 2;
  VipsInterpretation interpretation = deep ? (grey ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16)
                                           : (grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
  VImage image = deep
                     ? VImage::new_from_memory(wide.data(), wide.size() * 2, kWidth, kHeight, bands, VIPS_FORMAT_USHORT)
                     : VImage::new_from_memory(narrow.data(), narrow.size(), kWidth, kHeight, bands, VIPS_FORMAT_UCHAR);
  return image.copy(VImage::option()->set("interpretation", interpretation)).copy_memory();
}

// The picture with libvips' own sRGB profile attached.
VImage WithProfile(VImage image) {
  VipsBlob* profile = VImage::profile_load("srgb");
  std::size_t length = 0;
  const void* data = vips_blob_get(profile, &length);
  image = image.copy();
  vips_image_set_blob_copy(image.get_image(), "icc-profile-data", data, length);
  vips_area_unref(VIPS_AREA(profile));
  return image;
}

// Two 16-bit RGB pixels side by side, red first: six samples, held by the picture itself.
VImage TwoPixels16(std::vector<std::uint16_t> samples) {
  return VImage::new_from_memory(samples.data(), samples.size() * 2, 2, 1, 3, VIPS_FORMAT_USHORT)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
      .copy_memory();
}

// The expected level of every colour channel of pixel (i, j) as the window shows it.
TColor ShownColour(int i, int j, int bands, bool deep) {
  const auto level = [&](int b) {
    const int s = SampleAt(i, j, b, deep);
    return deep ? (s + 128) / 257 : s;
  };
  return bands <= 2 ? MakeColor(level(0), level(0), level(0)) : MakeColor(level(0), level(1), level(2));
}

}  // namespace

class OtherFormatsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void menuEntries();
  void open_data();
  void open();
  void openBmpAsTheLoadButton();
  void openFirstPageOfSeveral();
  void openFailures_data();
  void openFailures();
  void alphaOverTheBackground();
  void detection();
  void pickOnSixteenBits();
  void removalsAsTheCli_data();
  void removalsAsTheCli();
  void detectedSixteenBitPointsAsTheCli_data();
  void detectedSixteenBitPointsAsTheCli();
  void pickKeepsTheMeanSample();
  void failedRemovalChangesNoPicture();
  void removalIntoReadyStorage();
  void save_data();
  void save();
  void saveBmpPicture();
  void keysFromAField();
};

void OtherFormatsTest::initTestCase() {
  QVERIFY(formats::BuiltWithLibvips());
  formats::StartVipsModule();
}

// The two commands sit in the picture's menu with their keys; the dialogs' filters are offered in
// the user's language, all pictures first.
void OtherFormatsTest::menuEntries() {
  TWindowHarness w;
  const QList<QAction*> actions = w.form.PictureView()->ContextMenu()->actions();
  QVERIFY(actions.contains(w.form.OpenOtherAction()));
  QVERIFY(actions.contains(w.form.SaveOtherAction()));
  QCOMPARE(w.form.OpenOtherAction()->text(), QString("他の形式の画像を開く…"));
  QCOMPARE(w.form.SaveOtherAction()->text(), QString("他の形式で保存…"));
  QCOMPARE(w.form.OpenOtherAction()->shortcut(), QKeySequence("Ctrl+Shift+O"));
  QCOMPARE(w.form.SaveOtherAction()->shortcut(), QKeySequence("Ctrl+Shift+S"));
  QCOMPARE(actions.last()->text(), QString("close"));

  const QStringList japanese = OpenFilters(QLocale(QLocale::Japanese));
  QCOMPARE(japanese.first(), QString("すべての画像 (*.bmp *.png *.jpg *.jpeg *.tif *.tiff *.webp *.gif)"));
  QCOMPARE(japanese.last(), QString("すべてのファイル (*)"));
  QCOMPARE(japanese.size(), 8);
  QCOMPARE(OpenFilters(QLocale(QLocale::English)).last(), QString("All files (*)"));
  QCOMPARE(SaveFilters(QLocale(QLocale::Japanese)).at(1), QString("JPEG 画像 (*.jpg *.jpeg)"));
  QCOMPARE(FilterExtension(SaveFilters().at(1)), QString("jpg"));
}

void OtherFormatsTest::open_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("bands");
  QTest::addColumn<bool>("deep");
  QTest::addColumn<bool>("profile");
  QTest::addColumn<bool>("drop");
  struct Row {
    const char* name;
    int bands;
    bool deep;
    bool profile;
  };
  const Row rows[] = {
      {"rgb.png", 3, false, false},  {"rgba-profile.png", 4, false, true},  {"grey.png", 1, false, false},
      {"rgb16.png", 3, true, false}, {"rgba16-profile.png", 4, true, true}, {"grey-alpha16.tif", 2, true, false},
      {"rgb.tif", 3, false, true},   {"rgba.webp", 4, false, false},        {"rgb.gif", 3, false, false}};
  for (const Row& r : rows) {
    for (const bool drop : {false, true}) {
      QTest::addRow("%s by %s", r.name, drop ? "drop" : "menu") << r.name << r.bands << r.deep << r.profile << drop;
    }
  }
}

// A picture goes into the three slots with its samples, depth, alpha and profile; the screen and
// the levels show each sample s as s / 257 rounded; Image1 takes its size.
void OtherFormatsTest::open() {
  QFETCH(QString, name);
  QFETCH(int, bands);
  QFETCH(bool, deep);
  QFETCH(bool, profile);
  QFETCH(bool, drop);
  TWindowHarness w;
  VImage picture = Varied(bands, deep);
  if (profile) picture = WithProfile(picture);
  const QString path = Write(picture, w.Path(name));
  if (drop) {
    DropFile(w, path);
  } else {
    w.OpenOther(path);
  }
  QCOMPARE(w.boxes, QStringList());
  const bool gif = name.endsWith(".gif");
  for (const TImage* slot : {w.form.Image1, w.form.Image2, w.form.Image3}) {
    const formats::TSampleRaster* image = slot->Held().Samples();
    QVERIFY(image != nullptr);
    QCOMPARE(image->BitsPerSample(), deep ? 16 : 8);
    if (!gif) QCOMPARE(image->HasAlpha(), bands % 2 == 0);  // libvips reads every GIF with alpha
    QCOMPARE(image->IccProfile().empty(), !profile);
  }
  QCOMPARE(w.form.Image1->size(), QSize(kWidth, kHeight));
  if (!gif) {  // GIF holds a palette of its own
    for (int j = 0; j < kHeight; ++j) {
      for (int i = 0; i < kWidth; ++i) QCOMPARE(w.form.Image1->Picture().Pixel(i, j), ShownColour(i, j, bands, deep));
    }
  }
  if (!drop) QCOMPARE(w.form.OpenDialog2->FileName(), path);
}

// A BMP file opened through the menu, dropped or named at start loads exactly as through the load
// button: an 8-bit picture stays 8-bit with its colour table.
void OtherFormatsTest::openBmpAsTheLoadButton() {
  TWindowHarness button;
  TBitmap eightBit(3, 2, 8);
  eightBit.SetPixel(0, 0, 0x0000FF);
  eightBit.SetPixel(2, 1, 0x00FF00);
  const QString path = button.WritePicture("small.bmp", eightBit);
  button.Load(path);
  const QStringList loaded = WindowState(button.form);

  TWindowHarness menu;
  menu.OpenOther(path);
  QCOMPARE(WindowState(menu.form), loaded);
  QVERIFY(menu.form.Image1->Held().Samples() == nullptr);
  TWindowHarness dropped;
  DropFile(dropped, path);
  QCOMPARE(WindowState(dropped.form), loaded);
  TWindowHarness started;
  started.form.LoadWhenStarted(path);
  QTRY_COMPARE(WindowState(started.form), loaded);
  QCOMPARE(menu.boxes + dropped.boxes + started.boxes, QStringList());
}

void OtherFormatsTest::openFailures_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");  // null: no such file
  QTest::addColumn<QString>("reason");    // after the file's name; %1 the full path
  QTest::newRow("unknown content") << "notes.png" << QByteArray("plain text, not a picture\n")
                                   << "ファイル %1 は画像として読み込めません。not a picture format detint reads";
  QTest::newRow("PDF")
      << "paper.png" << QByteArray("%PDF-1.4\n")
      << "ファイル %1 は画像として読み込めません。not a picture format detint reads: it looks like PDF";
  QTest::newRow("PNG cut short") << "cut.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                 << "ファイル %1 は画像として読み込めません。";
  QTest::newRow("missing file") << "missing.png" << QByteArray() << "ファイル %1 は開けません。";
}

// A file no reader takes gives a box that names it and says why, and changes nothing, whether it
// came through the menu, a drop or the command line; the load button still refuses a PNG.
void OtherFormatsTest::openFailures() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, reason);
  TWindowHarness w;
  w.OpenOther(Write(Varied(4, true), w.Path("before.png")));
  const QString path = bytes.isNull() ? w.Path(name) : w.WriteFile(name, bytes);
  const QString expected = reason.arg(QDir::cleanPath(path));
  const QStringList before = WindowState(w.form);
  const std::vector<std::uint16_t> samples = w.form.Image1->Held().Samples()->Samples16();
  w.OpenOther(path);
  DropFile(w, path);
  w.form.LoadWhenStarted(path);
  QTRY_COMPARE(w.boxes.size(), 3);
  for (const QString& box : w.boxes) QVERIFY2(box.startsWith(expected), qPrintable(box));
  QCOMPARE(WindowState(w.form), before);
  QVERIFY(w.form.Image3->Held().Samples()->Samples16() == samples);

  w.boxes.clear();
  w.Load(Write(Varied(3, false), w.Path("picture.png")));
  QCOMPARE(w.boxes, QStringList{"ビットマップ画像が無効です."});
}

// The alpha channel is drawn over the window's background: a transparent pixel shows the
// background, an opaque one its own colour.
void OtherFormatsTest::alphaOverTheBackground() {
  TWindowHarness w;
  const std::vector<std::uint8_t> samples = {200, 10, 20, 0, 200, 10, 20, 255};
  const VImage two =
      VImage::new_from_memory(const_cast<std::uint8_t*>(samples.data()), samples.size(), 2, 1, 4, VIPS_FORMAT_UCHAR)
          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  w.OpenOther(Write(two, w.Path("two.png")));
  w.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  const QImage shown = w.form.grab().toImage();
  const QPoint origin = w.form.Image1->mapTo(&w.form, QPoint(0, 0));
  QCOMPARE(shown.pixelColor(origin), w.form.palette().color(QPalette::Window));
  QCOMPARE(shown.pixelColor(origin + QPoint(1, 0)), QColor(200, 10, 20));
}

// Detection on a 16-bit picture fills the fields with each channel's extreme sample / 257
// rounded: 129 is the level 1, 128 the level 0, 1000 the level 4. On a grey picture with alpha the
// grey extremes fill all three channels, and the alpha plays no part.
void OtherFormatsTest::detection() {
  TWindowHarness w;
  const std::vector<std::uint16_t> samples = {65535, 32896, 1000, 129, 128, 642};
  w.OpenOther(Write(TwoPixels16(samples), w.Path("two.png")));
  w.Press("Button3");
  w.Press("Button8");
  QStringList fields;
  for (const char* name : {"Edit5", "Edit6", "Edit7", "Edit10", "Edit11", "Edit12", "Edit14", "Edit15", "Edit16",
                           "Edit17", "Edit18", "Edit19"})
    fields << w.Field(name)->text();
  QCOMPARE(fields, (QStringList{"255", "128", "4", "1", "0", "2", "255", "128", "4", "1", "0", "2"}));

  std::vector<std::uint8_t> greyAlpha = {90, 255, 30, 0, 200, 7};
  const VImage grey = VImage::new_from_memory(greyAlpha.data(), greyAlpha.size(), 3, 1, 2, VIPS_FORMAT_UCHAR)
                          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
  w.OpenOther(Write(grey, w.Path("grey.png")));
  w.Press("Button3");
  fields.clear();
  for (const char* name : {"Edit5", "Edit6", "Edit7", "Edit10", "Edit11", "Edit12"}) fields << w.Field(name)->text();
  QCOMPARE(fields, (QStringList{"200", "200", "200", "30", "30", "30"}));
  QCOMPARE(w.boxes, QStringList());
}

// A rectangle picked on a 16-bit picture gives the mean of its samples as a level, rounded once:
// red 0 and 385 average 192.5, the level 0.75, so 1, where the levels 0 and 1 would average to 0.
void OtherFormatsTest::pickOnSixteenBits() {
  TWindowHarness w;
  const std::vector<std::uint16_t> samples = {0, 257, 65535, 385, 257 * 9, 65535};
  w.OpenOther(Write(TwoPixels16(samples), w.Path("two.png")));
  w.form.Image1->SetMark(TPixelRect{0, 0, 2, 1});
  w.form.PictureView()->Pick(TPictureView::AdditiveWhite);
  QStringList fields;
  for (const char* name : {"Edit5", "Edit6", "Edit7"}) fields << w.Field(name)->text();
  QCOMPARE(fields, (QStringList{"1", "5", "255"}));
  QCOMPARE(w.boxes, QStringList());
}

void OtherFormatsTest::removalsAsTheCli_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("bands");
  QTest::addColumn<bool>("deep");
  QTest::addColumn<QByteArray>("button");
  const char* const buttons[] = {"Button6", "Button7", "Button9", "Button10"};
  struct Row {
    const char* name;
    int bands;
    bool deep;
  };
  for (const Row& r :
       {Row{"rgba-profile.png", 4, false}, Row{"rgb16.png", 3, true}, Row{"grey-alpha16.tif", 2, true}}) {
    for (const char* button : buttons)
      QTest::addRow("%s %s", r.name, button) << r.name << r.bands << r.deep << QByteArray(button);
  }
}

// Each removal, under each model, on 8- and 16-bit pictures: the window's save holds exactly the
// pixels detint-cli writes with the fields' points and model; restore brings back the samples.
void OtherFormatsTest::removalsAsTheCli() {
  QFETCH(QString, name);
  QFETCH(int, bands);
  QFETCH(bool, deep);
  QFETCH(QByteArray, button);
  TWindowHarness w;
  const QString in =
      Write(name.contains("profile") ? WithProfile(Varied(bands, deep)) : Varied(bands, deep), w.Path(name));
  w.OpenOther(in);
  const bool additive = button == "Button6" || button == "Button9";
  const bool gamma = button == "Button6" || button == "Button7";
  Type(w, additive ? QStringList{"Edit5=230", "Edit6=220", "Edit7=200", "Edit10=60", "Edit11=50", "Edit12=40"}
                   : QStringList{"Edit14=230", "Edit15=220", "Edit16=200"});
  w.Press(button.constData());
  QCOMPARE(w.boxes, QStringList());
  QVERIFY(w.form.Image1->Held().Samples() != nullptr);
  QCOMPARE(w.form.Image1->Held().Samples()->BitsPerSample(), deep ? 16 : 8);
  const QString extension = name.section('.', -1);
  const QString saved = w.Path("window." + extension);
  w.SaveOther(saved);
  QCOMPARE(w.notes, QStringList());

  const QString cli = w.Path("cli." + extension);
  QStringList arguments = {additive ? "additive" : "multiplicative", "--model", gamma ? "gamma" : "srgb", "--white",
                           "230,220,200"};
  if (additive)
    arguments << "--black"
              << "60,50,40";
  arguments << in << cli;
  QProcess run;
  run.start(DETINT_CLI, arguments);
  QVERIFY(run.waitForFinished(60000));
  QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
  QCOMPARE(Decoded(saved), Decoded(cli));

  w.Press("Button5");
  QVERIFY(w.form.Image1->Held().Samples()->BitsPerSample() == (deep ? 16 : 8));
  QCOMPARE(Fingerprint(w.form.Image1->Picture()), Fingerprint(w.form.Image2->Picture()));
}

void OtherFormatsTest::detectedSixteenBitPointsAsTheCli_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("bands");
  QTest::addColumn<QByteArray>("button");
  for (const char* name : {"rgb16.png", "grey-alpha16.tif"}) {
    for (const char* button : {"Button6", "Button7", "Button9", "Button10"})
      QTest::addRow("%s %s", name, button) << name << (QString(name).startsWith("grey") ? 2 : 3) << QByteArray(button);
  }
}

// Points detected on a 16-bit picture keep the exact samples behind the levels the fields show: the
// removal then gives what detint-cli gives detecting on the same file. Once the user has typed the
// same levels into the fields, each stands for 257 x the level, as detint-cli's typed points do.
void OtherFormatsTest::detectedSixteenBitPointsAsTheCli() {
  QFETCH(QString, name);
  QFETCH(int, bands);
  QFETCH(QByteArray, button);
  TWindowHarness w;
  const QString in = Write(Varied(bands, true), w.Path(name));
  w.OpenOther(in);
  const bool additive = button == "Button6" || button == "Button9";
  const bool gamma = button == "Button6" || button == "Button7";
  w.Press(additive ? "Button3" : "Button8");
  const QStringList fields = additive ? QStringList{"Edit5", "Edit6", "Edit7", "Edit10", "Edit11", "Edit12"}
                                      : QStringList{"Edit14", "Edit15", "Edit16", "Edit17", "Edit18", "Edit19"};
  QVERIFY(w.Field(fields[0].toLatin1().constData())->toolTip().contains(QStringLiteral("16 ビットのサンプル値")));
  const QString extension = name.section('.', -1);
  const auto removeAndCompare = [&](const QString& stem, const QStringList& points) {
    w.Press("Button5");
    w.Press(button.constData());
    QCOMPARE(w.boxes, QStringList());
    const QString saved = w.Path(stem + "-window." + extension);
    w.SaveOther(saved);
    const QString cli = w.Path(stem + "-cli." + extension);
    QStringList arguments = {additive ? "additive" : "multiplicative", "--model", gamma ? "gamma" : "srgb"};
    arguments << points << in << cli;
    QProcess run;
    run.start(DETINT_CLI, arguments);
    QVERIFY(run.waitForFinished(60000));
    QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
    QCOMPARE(Decoded(saved), Decoded(cli));
  };
  removeAndCompare("detected", {});

  QStringList levels;
  for (const QString& field : fields) {
    QLineEdit* edit = w.Field(field.toLatin1().constData());
    levels << edit->text();
    edit->selectAll();
    QTest::keyClicks(edit, edit->text());
    QVERIFY(edit->toolTip().isEmpty());
  }
  const QStringList typed = {"--white", levels.mid(0, 3).join(','), "--black", levels.mid(3, 3).join(',')};
  removeAndCompare("typed", additive ? typed : typed.mid(0, 2));
}

// A rectangle picked on a 16-bit picture keeps the mean of its samples, rounded once on their own
// scale: red 0 and 385 give 192 (ties to even) behind the level 1, which alone would stand for 257.
void OtherFormatsTest::pickKeepsTheMeanSample() {
  TWindowHarness w;
  const std::vector<std::uint16_t> samples = {0, 257, 65535, 385, 257 * 9, 65535};
  w.OpenOther(Write(TwoPixels16(samples), w.Path("two.png")));
  w.form.Image1->SetMark(TPixelRect{0, 0, 2, 1});
  w.form.PictureView()->Pick(TPictureView::AdditiveWhite);
  QCOMPARE(w.Field("Edit5")->text(), QString("1"));
  QVERIFY2(w.Field("Edit5")->toolTip().contains(QStringLiteral("192")), qPrintable(w.Field("Edit5")->toolTip()));
  QVERIFY(w.Field("Edit6")->toolTip().contains(QStringLiteral("1285")));
}

// A removal that fails on some sample shows its box after the estimate's fields, and leaves every
// slot as it was; a point too large to stand for a 16-bit sample is refused before any change.
void OtherFormatsTest::failedRemovalChangesNoPicture() {
  TWindowHarness w;
  w.OpenOther(Write(Varied(3, true), w.Path("in.png")));
  Type(w, {"Edit14=0", "Edit15=220", "Edit16=200"});
  const QString before = Fingerprint(w.form.Image1->Picture());
  const std::vector<std::uint16_t> samples = w.form.Image3->Held().Samples()->Samples16();
  w.Press("Button10");
  QCOMPARE(w.boxes.size(), 1);
  QVERIFY2(w.boxes[0] == "0 による浮動小数点数除算." || w.boxes[0] == "不正な浮動小数点数演算命令.",
           qPrintable(w.boxes[0]));
  QCOMPARE(w.Field("Edit20")->text(), QString("0"));
  QCOMPARE(Fingerprint(w.form.Image1->Picture()), before);
  QVERIFY(w.form.Image1->Held().Samples()->Samples16() == samples);
  QVERIFY(w.form.Image3->Held().Samples()->Samples16() == samples);

  w.boxes.clear();
  Type(w, {"Edit14=10000000"});
  const QStringList state = WindowState(w.form);
  w.Press("Button10");
  QCOMPARE(w.boxes, QStringList{"点の値 10000000 は16ビットの画像では範囲外です."});
  QCOMPARE(WindowState(w.form), state);
}

// A 16-bit RGB picture large enough for the working slot to keep storage ready for its removals.
VImage Large16() {
  constexpr int kSide = 2400;
  std::vector<std::uint16_t> samples;
  samples.reserve(std::size_t{kSide} * kSide * 3);
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      for (int b = 0; b < 3; ++b) samples.push_back(static_cast<std::uint16_t>(i * 27 + j * 13 + b * 5000));
    }
  }
  return VImage::new_from_memory(samples.data(), samples.size() * 2, kSide, kSide, 3, VIPS_FORMAT_USHORT)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
      .copy_memory();
}

// The removal written into the storage made ready while the window waited gives the samples and
// the shown picture of one written into fresh storage.
void OtherFormatsTest::removalIntoReadyStorage() {
  TWindowHarness w;
  const QString in = Write(Large16(), w.Path("large.tif"));
  w.form.Image3->KeepStorageReady(false);
  w.OpenOther(in);
  Type(w, {"Edit5=230", "Edit6=220", "Edit7=200", "Edit10=60", "Edit11=50", "Edit12=40"});
  w.Press("Button9");
  QCOMPARE(w.boxes, QStringList());
  const std::vector<std::uint16_t> fresh = w.form.Image1->Held().Samples()->Samples16();
  const QString freshShown = Fingerprint(w.form.Image1->Picture());

  w.form.Image3->KeepStorageReady(true);
  w.Press("Button5");
  QTRY_VERIFY_WITH_TIMEOUT(w.form.Image3->ReadyForRemoval(), 10000);
  w.Press("Button9");
  QCOMPARE(w.boxes, QStringList());
  QVERIFY(!w.form.Image3->ReadyForRemoval());  // taken by the removal
  QVERIFY(w.form.Image1->Held().Samples()->Samples16() == fresh);
  QCOMPARE(Fingerprint(w.form.Image1->Picture()), freshShown);
  QCOMPARE(Fingerprint(w.form.Image3->Picture()), freshShown);
}

void OtherFormatsTest::save_data() {
  QTest::addColumn<QString>("name");      // as typed
  QTest::addColumn<int>("filter");        // chosen in the dialog
  QTest::addColumn<QString>("written");   // the file's name
  QTest::addColumn<QByteArray>("start");  // its first bytes
  QTest::addColumn<int>("bits");          // per sample, read back
  QTest::addColumn<QString>("note");
  const QString drop = "%1 形式で保存しました。%1 形式に入らないため、次のものは保存されていません：%2";
  QTest::newRow("PNG") << "out.png" << 0 << "out.png" << QByteArray("\x89PNG") << 16 << "";
  QTest::newRow("TIFF, upper case") << "out.TIFF" << 0 << "out.TIFF" << QByteArray("II*") << 16 << "";
  QTest::newRow("JPEG") << "out.jpeg" << 0 << "out.jpeg" << QByteArray("\xff\xd8\xff") << 8
                        << drop.arg("JPEG", "16ビットの階調（8ビットにしました）、透明度（アルファチャンネル）");
  QTest::newRow("WebP") << "out.webp" << 0 << "out.webp" << QByteArray("RIFF") << 8
                        << drop.arg("WebP", "16ビットの階調（8ビットにしました）");
  QTest::newRow("BMP") << "out.Bmp" << 0 << "out.Bmp" << QByteArray("BM") << 8
                       << drop.arg(
                              "BMP",
                              "16ビットの階調（8ビットにしました）、透明度（アルファチャンネル）、ICC プロファイル");
  QTest::newRow("no extension, JPEG filter")
      << "out" << 1 << "out.jpg" << QByteArray("\xff\xd8\xff") << 8
      << drop.arg("JPEG", "16ビットの階調（8ビットにしました）、透明度（アルファチャンネル）");
}

// The format follows the typed extension, or the filter's for a name without one; PNG and TIFF
// keep the 16 bits, alpha and profile, the others say in one box what they dropped.
void OtherFormatsTest::save() {
  QFETCH(QString, name);
  QFETCH(int, filter);
  QFETCH(QString, written);
  QFETCH(QByteArray, start);
  QFETCH(int, bits);
  QFETCH(QString, note);
  TWindowHarness w;
  w.OpenOther(Write(WithProfile(Varied(4, true)), w.Path("in.png")));
  w.SaveOther(w.Path(name), filter);
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(w.notes, note.isEmpty() ? QStringList() : QStringList{note});
  QVERIFY(FileBytes(w.Path(written)).startsWith(start));
  QCOMPARE(w.form.SaveDialog2->FileName(), w.Path(written));
  if (!start.startsWith("BM")) {
    const formats::TSampleRaster back = formats::ReadSampleRasterFile(w.Path(written).toStdString());
    QCOMPARE(back.BitsPerSample(), bits);
    if (bits == 16) {
      QVERIFY(back.Samples16() == w.form.Image1->Held().Samples()->Samples16());
      QVERIFY(!back.IccProfile().empty());
    }
  }
}

// A file of several pages opens at its first page, and the user is told how many there are.
void OtherFormatsTest::openFirstPageOfSeveral() {
  TWindowHarness w;
  const VImage page = Varied(3, false);
  VImage pages = page.join(page.invert(), VIPS_DIRECTION_VERTICAL).copy();
  pages.set("page-height", page.height());
  w.OpenOther(Write(pages, w.Path("pages.tif")));
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(w.notes, QStringList{QStringLiteral("このファイルは 2 ページあります。最初のページだけを開きました。")});
  QCOMPARE(w.form.Image1->Picture().Height(), page.height());
  QCOMPARE(w.form.Image1->Picture().Pixel(1, 1), ShownColour(1, 1, 3, false));
}

// A BMP picture saved through the menu: as BMP it keeps its own format, byte for byte what the
// save button writes; as PNG it has its colours. A name of no format written is refused.
void OtherFormatsTest::saveBmpPicture() {
  TWindowHarness w;
  TBitmap eightBit(3, 2, 8);
  eightBit.SetPixel(1, 0, 0x0000FF);
  w.Load(w.WritePicture("small.bmp", eightBit));
  w.SaveAs(w.Path("button.bmp"));
  w.SaveOther(w.Path("menu.bmp"));
  QCOMPARE(FileBytes(w.Path("menu.bmp")), FileBytes(w.Path("button.bmp")));
  w.SaveOther(w.Path("menu.png"));
  const formats::TSampleRaster png = formats::ReadSampleRasterFile(w.Path("menu.png").toStdString());
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 3; ++i) QCOMPARE(png.Pixel(i, j), eightBit.Pixel(i, j));
  }
  w.SaveOther(w.Path("menu.gif"));
  QCOMPARE(w.boxes,
           QStringList{
               "拡張子 .gif の形式では保存できません。.png .jpg .jpeg .tif .tiff .webp .bmp のどれかにしてください."});
  QVERIFY(!QFile::exists(w.Path("menu.gif")));
  QCOMPARE(w.notes, QStringList());
}

// The keys work while a field has the focus, and type nothing into it.
void OtherFormatsTest::keysFromAField() {
  TWindowHarness w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowActive(&w.form));
  QLineEdit* field = w.Field("Edit5");
  field->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
  w.openOtherAnswer = Write(Varied(3, true), w.Path("in.png"));
  QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(w.form.Image2->Held().Samples() != nullptr);
  w.saveOtherAnswer = w.Path("out.tif");
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(QFile::exists(w.Path("out.tif")));
  QCOMPARE(field->text(), QString("255"));
  QCOMPARE(w.boxes, QStringList());
}

QTEST_MAIN(OtherFormatsTest)
#include "other_formats_test.moc"
