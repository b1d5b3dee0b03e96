// Tests of the window's removals in the light a picture declares: the sRGB pair against detint-cli's
// --model auto on pictures with an Adobe RGB (1998) profile made with LittleCMS, the menu entry
// that switches back to the sRGB curve against --model srgb, and what the window says of the light.

// libvips before Qt, whose keyword macros (signals) would break glib's headers.
// clang-format off
#include <vips/vips8>
// clang-format on
#include <lcms2.h>

#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <QtTest>
#include <cstdint>
#include <vector>

#include "formats/vips/vips_client.h"
#include "shown_window.h"
#include "tests/support/light_blocks.h"
#include "tests/support/made_profiles.h"
#include "vips_files.h"
#include "window_harness.h"

using namespace detint;
using namespace detint::test;
using vips::VImage;

namespace {

const QString kAdobeNote = QStringLiteral("プロファイル: Adobe RGB (1998) の光で補正します");

// Adobe RGB (1998)'s profile as LittleCMS makes it: the power 563/256 with its own primaries.
std::vector<std::uint8_t> AdobeProfile() { return PowerRgbProfile(563.0 / 256, kAdobePrimaries, "Adobe RGB (1998)"); }

// 9 x 7 RGB pixels, every channel different and spread over its range, with the profile attached.
VImage Profiled(bool deep, const std::vector<std::uint8_t>& icc) {
  constexpr int kWidth = 9;
  constexpr int kHeight = 7;
  std::vector<std::uint16_t> samples;
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      for (int b = 0; b < 3; ++b)
        samples.push_back(static_cast<std::uint16_t>((i * 7001 + j * 9973 + b * 21011) % 65536));
    }
  }
  VImage image = VImage::new_from_memory(samples.data(), samples.size() * 2, kWidth, kHeight, 3, VIPS_FORMAT_USHORT)
                     .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  if (!deep)
    image =
        (image / 257).cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  image = image.copy_memory();
  if (!icc.empty()) vips_image_set_blob_copy(image.get_image(), "icc-profile-data", icc.data(), icc.size());
  return image;
}

// The picture of name in a light it declares: "adobe*" an Adobe RGB (1998) profile, "gama*" a PNG
// gAMA chunk of gamma 1.8 and no profile, "r03*" a JPEG's EXIF marking of Adobe RGB and no profile.
QString Declared(const TWindowHarness& w, bool deep, const QString& name) {
  if (name.startsWith("adobe")) return Write(Profiled(deep, AdobeProfile()), w.Path(name));
  if (name.startsWith("gama")) {
    const QString plain = Write(Profiled(deep, {}), w.Path("plain-" + name));
    const TBytes gama = PngChunk("gAMA", Big32s({55556}));
    QFile in(plain);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    const TBytes file = WithChunksAfterHeader(TBytes(bytes.begin(), bytes.end()), gama);
    QFile out(w.Path(name));
    out.open(QIODevice::WriteOnly);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
    return w.Path(name);
  }
  VImage image = Profiled(false, {}).copy();
  const TBytes exif = ExifBlock(65535, "R03");
  vips_image_set_blob_copy(image.get_image(), "exif-data", exif.data(), exif.size());
  image.jpegsave(w.Path(name).toUtf8().constData(), VImage::option()->set("Q", 100));
  return w.Path(name);
}

bool InMenu(const TWindowHarness& w, const QAction* action) {
  return w.form.PictureView()->ContextMenu()->actions().contains(const_cast<QAction*>(action));
}

}  // namespace

class PictureLightTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void removalsAsTheCli_data();
  void removalsAsTheCli();
  void lightIsSaid_data();
  void lightIsSaid();
  void plainSrgbEntryBelongsToThePicture();
};

void PictureLightTest::initTestCase() {
  QVERIFY(formats::BuiltWithLibvips());
  formats::StartVipsModule();
}

void PictureLightTest::removalsAsTheCli_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("deep");
  QTest::addColumn<QByteArray>("button");
  QTest::addColumn<bool>("plain");     // switched back to the sRGB curve through the menu
  QTest::addColumn<QString>("model");  // detint-cli's --model that must give the same file
  for (const auto& [name, deep] :
       {std::pair{"adobe.png", false}, std::pair{"adobe16.tif", true}, std::pair{"gama.png", false},
        std::pair{"gama16.png", true}, std::pair{"r03.jpg", false}}) {
    for (const char* button : {"Button9", "Button10"}) {
      QTest::addRow("%s %s in its light", name, button) << name << deep << QByteArray(button) << false << "auto";
      QTest::addRow("%s %s switched to sRGB", name, button) << name << deep << QByteArray(button) << true << "srgb";
    }
    // The measured-gamma pair is the display's, whatever the picture declares.
    for (const char* button : {"Button6", "Button7"})
      QTest::addRow("%s %s", name, button) << name << deep << QByteArray(button) << false << "gamma";
  }
}

// The window's removal, saved in the picture's format, holds exactly the samples detint-cli writes
// from the same points under the model; the picture's own light and the sRGB curve differ.
void PictureLightTest::removalsAsTheCli() {
  QFETCH(QString, name);
  QFETCH(bool, deep);
  QFETCH(QByteArray, button);
  QFETCH(bool, plain);
  QFETCH(QString, model);
  TWindowHarness w;
  const QString in = Declared(w, deep, name);
  w.OpenOther(in);
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(w.form.OwnPictureLight().name, std::string(name.startsWith("adobe")  ? "profile"
                                                      : name.startsWith("gama") ? "png-gama"
                                                                                : "exif-adobe-rgb"));
  if (plain) w.form.PlainSrgbAction()->trigger();
  const bool additive = button == "Button6" || button == "Button9";
  Type(w, additive ? QStringList{"Edit5=230", "Edit6=220", "Edit7=200", "Edit10=60", "Edit11=50", "Edit12=40"}
                   : QStringList{"Edit14=230", "Edit15=220", "Edit16=200"});
  w.Press(button.constData());
  QCOMPARE(w.boxes, QStringList());
  const QString extension = name.section('.', -1);
  const QString saved = w.Path("window." + extension);
  w.SaveOther(saved);

  const auto cli = [&](const QString& m) {
    const QString out = w.Path("cli-" + m + "." + extension);
    QStringList arguments = {additive ? "additive" : "multiplicative", "--model", m, "--white", "230,220,200"};
    if (additive)
      arguments << "--black"
                << "60,50,40";
    arguments << in << out;
    const QString error = RunCli(arguments);
    return error.isEmpty() ? Decoded(out) : error;
  };
  QCOMPARE(Decoded(saved), cli(model));
  if (model != "gamma") QVERIFY(cli("auto") != cli("srgb"));
}

void PictureLightTest::lightIsSaid_data() {
  QTest::addColumn<QString>("how");  // "menu", "drop" or "start"
  QTest::newRow("picture menu") << "menu";
  QTest::newRow("dropped") << "drop";
  QTest::newRow("given at start") << "start";
}

// Opened any way but the load button, a picture in a light of its own says so in a box and in its
// tooltip, under every pixel's line; the switch to sRGB changes the note.
void PictureLightTest::lightIsSaid() {
  QFETCH(QString, how);
  TWindowHarness w;
  const QString in = Write(Profiled(false, AdobeProfile()), w.Path("adobe.png"));
  if (how == "menu") {
    w.OpenOther(in);
  } else if (how == "drop") {
    DropFile(w, in);
  } else {
    w.form.LoadWhenStarted(in);
  }
  QTRY_COMPARE(w.notes, QStringList{kAdobeNote});
  QCOMPARE(w.boxes, QStringList());
  const QStringList tip = w.form.PictureView()->ToolTipAt(QPoint(0, 0)).split('\n');
  QCOMPARE(tip.last(), kAdobeNote);
  QVERIFY(tip.first().startsWith("列 0, 行 0  R "));
  QVERIFY(w.form.PictureView()->ToolTipAt(QPoint(50, 50)).isEmpty());  // beside the picture

  w.form.PlainSrgbAction()->trigger();
  QCOMPARE(w.form.PictureView()->ToolTipAt(QPoint(0, 0)).split('\n').last(),
           QStringLiteral("sRGB の曲線で補正します（プロファイル: Adobe RGB (1998) の光は使いません）"));
  QCOMPARE(w.notes, QStringList{kAdobeNote});

  // The light is said first, before the pages of a file of several.
  if (how != "menu") return;
  const VImage page = Profiled(false, AdobeProfile());
  VImage pages = page.join(page.invert(), VIPS_DIRECTION_VERTICAL).copy();
  pages.set("page-height", page.height());
  const std::vector<std::uint8_t> icc = AdobeProfile();
  vips_image_set_blob_copy(pages.get_image(), "icc-profile-data", icc.data(), icc.size());
  w.notes.clear();
  w.OpenOther(Write(pages, w.Path("pages.tif")));
  QCOMPARE(w.notes, (QStringList{kAdobeNote, "このファイルは 2 ページあります。最初のページだけを開きました。"}));
}

// The entry is in the picture's menu, unchecked, only while the picture shown has a light of its
// own; a picture that declares none, or declares the sRGB curve, or a BMP picture from the load
// button shows no box and no entry, and its removals are those of the sRGB curve.
void PictureLightTest::plainSrgbEntryBelongsToThePicture() {
  TWindowHarness w;
  QAction* entry = w.form.PlainSrgbAction();
  QVERIFY(entry->isCheckable());
  QVERIFY(!InMenu(w, entry));
  const QStringList menuBefore = [&] {
    QStringList texts;
    for (QAction* a : w.form.PictureView()->ContextMenu()->actions()) texts << a->text();
    return texts;
  }();

  w.OpenOther(Write(Profiled(false, AdobeProfile()), w.Path("adobe.png")));
  QVERIFY(InMenu(w, entry));
  QVERIFY(!entry->isChecked());
  // Before the file commands, after the compare note.
  const QList<QAction*> actions = w.form.PictureView()->ContextMenu()->actions();
  QVERIFY(actions.indexOf(entry) < actions.indexOf(w.form.OpenOtherAction()));
  entry->trigger();
  QVERIFY(entry->isChecked());

  // A new picture of its own light starts unswitched.
  w.OpenOther(Write(Profiled(true, AdobeProfile()), w.Path("adobe16.tif")));
  QVERIFY(InMenu(w, entry));
  QVERIFY(!entry->isChecked());
  QCOMPARE(w.notes, (QStringList{kAdobeNote, kAdobeNote}));

  struct Case {
    const char* name;
    std::function<QString()> open;
  };
  const std::vector<std::uint8_t> srgb = [] {
    VipsBlob* profile = VImage::profile_load("srgb");
    std::size_t length = 0;
    const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(profile, &length));
    std::vector<std::uint8_t> bytes(data, data + length);
    vips_area_unref(VIPS_AREA(profile));
    return bytes;
  }();
  const Case cases[] = {
      {"no profile", [&] { return Write(Profiled(false, {}), w.Path("plain.png")); }},
      {"an sRGB profile", [&] { return Write(Profiled(false, srgb), w.Path("srgb.png")); }},
  };
  for (const Case& c : cases) {
    w.OpenOther(Write(Profiled(false, AdobeProfile()), w.Path("adobe.png")));
    w.notes.clear();
    w.OpenOther(c.open());
    QVERIFY2(!InMenu(w, entry), c.name);
    QVERIFY2(w.notes.isEmpty(), c.name);
    QVERIFY2(!w.form.PictureView()->ToolTipAt(QPoint(0, 0)).contains("光"), c.name);
    QCOMPARE(w.form.OwnPictureLight().name, std::string("srgb"));
  }
  w.OpenOther(Write(Profiled(false, AdobeProfile()), w.Path("adobe.png")));
  TBitmap bmp(2, 2, 24);
  w.Load(w.WritePicture("plain.bmp", bmp));
  QVERIFY(!InMenu(w, entry));
  QCOMPARE(w.form.OwnPictureLight().name, std::string("srgb"));
  QStringList menuAfter;
  for (QAction* a : w.form.PictureView()->ContextMenu()->actions()) menuAfter << a->text();
  QCOMPARE(menuAfter, menuBefore);
  QCOMPARE(w.boxes, QStringList());
}

QTEST_MAIN(PictureLightTest)
#include "picture_light_test.moc"
