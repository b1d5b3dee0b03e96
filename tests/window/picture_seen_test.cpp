// Tests of pictures shown the way they are meant to be seen: EXIF orientations drawn, picked and
// saved against libvips' own turning, the mark of the last picture cleared, large pictures opened
// fitted, the dialogs' offered names, and an empty file refused from the picture menu as
// detint-cli refuses it.

// libvips before Qt, whose keyword macros (signals) would break glib's headers.
// clang-format off
#include <vips/vips8>
// clang-format on
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <QtTest>
#include <cmath>
#include <cstdint>
#include <vector>

#include "formats/vips/vips_client.h"
#include "modal_wait.h"
#include "shown_window.h"
#include "vips_files.h"
#include "vips_samples.h"
#include "window/orientation.h"
#include "window_harness.h"

using namespace detint;
using namespace detint::test;
using vips::VImage;

namespace {

// 5 x 3 pixels, each of its own colour, so that any turn, mirror or shift shows.
VImage Asymmetric() {
  std::vector<std::uint8_t> samples;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 5; ++i) {
      samples.push_back(static_cast<std::uint8_t>(40 * i + 10));
      samples.push_back(static_cast<std::uint8_t>(70 * j + 20 + i));
      samples.push_back(static_cast<std::uint8_t>(230 - 30 * i - 20 * j));
    }
  }
  return VImage::new_from_memory(samples.data(), samples.size(), 5, 3, 3, VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .copy_memory();
}

// width x width / 2 pixels: the left half red, the right half blue.
VImage Halves(int width) {
  const VImage left =
      VImage::black(width / 2, width / 2, VImage::option()->set("bands", 3)).linear({0, 0, 0}, {255, 0, 0});
  const VImage right =
      VImage::black(width / 2, width / 2, VImage::option()->set("bands", 3)).linear({0, 0, 0}, {0, 0, 255});
  return left.join(right, VIPS_DIRECTION_HORIZONTAL)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .copy_memory();
}

VImage Turned(const VImage& image, int orientation) {
  VImage turned = image.copy();
  turned.set("orientation", orientation);
  return turned;
}

QRgb RgbAt(const VImage& image, const std::vector<std::uint8_t>& samples, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width()) + x) * 3;
  return qRgb(samples[at], samples[at + 1], samples[at + 2]);
}

// The shown window, with its file dialogs and error box replaced.
struct TShownWindow : TShownHarness {
  QStringList Fields(const QStringList& names) {
    QStringList texts;
    for (const QString& name : names) texts << Field(name.toLatin1().constData())->text();
    return texts;
  }
};

}  // namespace

class PictureSeenTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void orientedPictureIsSeenTheRightWayUp_data();
  void orientedPictureIsSeenTheRightWayUp();
  void seenRectanglesTurnBack();
  void turnedPictureZoomed();
  void newPictureClearsTheMark_data();
  void newPictureClearsTheMark();
  void largePictureOpensFitted_data();
  void largePictureOpensFitted();
  void dialogsOfferThePicture();
  void realDialogsStartInThePicturesFolder();
  void emptyFileFromTheMenu();
};

void PictureSeenTest::initTestCase() {
  QVERIFY(formats::BuiltWithLibvips());
  formats::StartVipsModule();
}

void PictureSeenTest::orientedPictureIsSeenTheRightWayUp_data() {
  QTest::addColumn<int>("orientation");
  QTest::addColumn<QString>("name");
  const char* const names[] = {"as stored",  "mirrored",     "half a turn", "flipped",
                               "transposed", "quarter turn", "transversed", "three quarters"};
  for (int n = 1; n <= 8; ++n) QTest::addRow("TIFF %d, %s", n, names[n - 1]) << n << "turned.tif";
  // A camera's JPEG, whose orientation is in its EXIF, and a scan of 16 bits.
  for (int n : {6, 8}) QTest::addRow("JPEG %d, %s", n, names[n - 1]) << n << "turned.jpg";
  QTest::addRow("16-bit TIFF 6, %s", names[5]) << 6 << "turned16.tif";
}

// Drawn as libvips turns it upright; a pixel picked, a rectangle dragged and the tooltip are where
// the user sees them; the save keeps the tag and the stored pixels.
void PictureSeenTest::orientedPictureIsSeenTheRightWayUp() {
  QFETCH(int, orientation);
  QFETCH(QString, name);
  TShownWindow w;
  // 16-bit samples 257 x the levels show the same levels.
  const VImage picture = name.contains("16")
                             ? (Asymmetric().cast(VIPS_FORMAT_USHORT) * 257)
                                   .cast(VIPS_FORMAT_USHORT)
                                   .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
                             : Asymmetric();
  const QString in = Write(Turned(picture, orientation), w.Path(name));
  const VImage stored = VImage::new_from_file(in.toUtf8().constData());
  QCOMPARE(stored.get_int("orientation"), orientation);
  const VImage upright = stored.autorot();
  const std::vector<std::uint8_t> seen =
      SamplesOf<std::uint8_t>(name.contains("16") ? (upright / 257).cast(VIPS_FORMAT_UCHAR) : upright);
  w.OpenOther(in);
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(w.form.Image1->Held().BitsPerSample(), name.contains("16") ? 16 : 8);
  QCOMPARE(w.form.Image1->size(), QSize(upright.width(), upright.height()));
  const QImage drawn = w.Drawn();
  for (int y = 0; y < upright.height(); ++y) {
    for (int x = 0; x < upright.width(); ++x) QCOMPARE(drawn.pixel(x, y), RgbAt(upright, seen, x, y));
  }

  // One pixel: its levels exactly.
  const QPoint at(1, 2);
  w.Drag(at, at);
  w.form.PictureView()->PickAction(TPictureView::AdditiveWhite)->trigger();
  const QRgb picked = RgbAt(upright, seen, at.x(), at.y());
  QCOMPARE(
      w.Fields({"Edit5", "Edit6", "Edit7"}),
      (QStringList{QString::number(qRed(picked)), QString::number(qGreen(picked)), QString::number(qBlue(picked))}));
  QVERIFY(w.form.PictureView()->ToolTipAt(at).startsWith(
      QStringLiteral("列 1, 行 2  R %1  G %2  B %3").arg(qRed(picked)).arg(qGreen(picked)).arg(qBlue(picked))));
  // A rectangle of 2 x 3 seen pixels: their mean, rounded to even.
  w.Drag(QPoint(0, 0), QPoint(1, 2));
  QCOMPARE(w.form.PictureView()->Selection().width * w.form.PictureView()->Selection().height, 6);
  w.form.PictureView()->PickAction(TPictureView::MultiplicativeWhite)->trigger();
  QStringList mean;
  for (int c = 0; c < 3; ++c) {
    double sum = 0;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 2; ++x) {
        const QRgb p = RgbAt(upright, seen, x, y);
        sum += c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p);
      }
    }
    mean << QString::number(static_cast<int>(std::nearbyint(sum / 6)));
  }
  QCOMPARE(w.Fields({"Edit14", "Edit15", "Edit16"}), mean);
  QVERIFY(w.form.PictureView()->ToolTipAt(QPoint(1, 1)).contains("選択範囲 (0, 0)–(1, 2)  6 画素"));

  // A removal that keeps every level keeps the picture turned as it was.
  Type(w, {"Edit5=255", "Edit6=255", "Edit7=255", "Edit10=0", "Edit11=0", "Edit12=0"});
  w.Press("Button9");
  QCOMPARE(w.form.Image1->Held().Orientation(), orientation);
  QCOMPARE(w.form.Image1->size(), QSize(upright.width(), upright.height()));
  w.form.PictureView()->Select(QPoint(-1, -1), QPoint(-1, -1));  // no outline over the pixels
  QCOMPARE(w.Drawn(), drawn);

  const QString out = w.Path("saved.tif");
  w.SaveOther(out);
  const VImage back = VImage::new_from_file(out.toUtf8().constData());
  QCOMPARE(back.get_typeof("orientation") != 0 ? back.get_int("orientation") : 1, orientation);
  QVERIFY(SamplesOf<std::uint8_t>(back) == SamplesOf<std::uint8_t>(stored));
  QCOMPARE(w.boxes, QStringList());
}

// Every rectangle of stored pixels, turned to where it is seen and back, is itself.
void PictureSeenTest::seenRectanglesTurnBack() {
  const QSize stored(5, 3);
  for (int n = 1; n <= 8; ++n) {
    const TOrientation turn(n);
    const TPixelRect rect{1, 0, 3, 2};
    const TPixelRect seen = turn.SeenRect(rect, stored);
    QVERIFY(seen.left >= 0 && seen.top >= 0);
    QVERIFY(seen.left + seen.width <= turn.Seen(stored).width());
    QVERIFY(seen.top + seen.height <= turn.Seen(stored).height());
    const QPoint a = turn.StoredPixel(QPoint(seen.left, seen.top), stored);
    const QPoint b = turn.StoredPixel(QPoint(seen.left + seen.width - 1, seen.top + seen.height - 1), stored);
    const TPixelRect back = SpannedRect(a.x(), a.y(), b.x(), b.y(), stored.width(), stored.height());
    QCOMPARE(QString("%1 %2 %3 %4").arg(back.left).arg(back.top).arg(back.width).arg(back.height), QString("1 0 3 2"));
  }
  QCOMPARE(TOrientation(0).Exif(), 1);
  QCOMPARE(TOrientation(9).Exif(), 1);
}

// Reduced or enlarged, a picture turned a quarter is drawn turned: red above, blue below.
void PictureSeenTest::turnedPictureZoomed() {
  TShownWindow w;
  w.OpenOther(Write(Turned(Halves(40), 6), w.Path("turned.tif")));
  QCOMPARE(w.form.Image1->size(), QSize(20, 40));
  w.Wheel(QPoint(0, 0), -2);
  QCOMPARE(w.form.Image1->size(), QSize(13, 26));
  QImage drawn = w.Drawn();
  QCOMPARE(drawn.pixel(6, 3), qRgb(255, 0, 0));
  QCOMPARE(drawn.pixel(6, 22), qRgb(0, 0, 255));
  w.Wheel(QPoint(0, 0), 3);
  QCOMPARE(w.form.Image1->size(), QSize(25, 50));
  drawn = w.Drawn();
  QCOMPARE(drawn.pixel(12, 5), qRgb(255, 0, 0));
  QCOMPARE(drawn.pixel(12, 45), qRgb(0, 0, 255));
  QCOMPARE(w.boxes, QStringList());
}

void PictureSeenTest::newPictureClearsTheMark_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("load button") << "button";
  QTest::newRow("picture menu") << "menu";
  QTest::newRow("dropped") << "drop";
}

// A rectangle marked on one picture is gone once another is opened, and the pick entries say how
// to mark one again.
void PictureSeenTest::newPictureClearsTheMark() {
  QFETCH(QString, how);
  TShownWindow w;
  TBitmap first(8, 6, 24);
  w.Load(w.WritePicture("first.bmp", first));
  w.Drag(QPoint(1, 1), QPoint(3, 2));
  QVERIFY(!w.form.PictureView()->Selection().Empty());
  QVERIFY(w.form.PictureView()->PickAction(TPictureView::AdditiveWhite)->isEnabled());
  const QString next =
      how == "button" ? w.WritePicture("next.bmp", TBitmap(8, 6, 24)) : Write(Asymmetric(), w.Path("next.png"));
  if (how == "button") {
    w.Load(next);
  } else if (how == "menu") {
    w.OpenOther(next);
  } else {
    w.Drop(next);
  }
  QVERIFY(w.form.PictureView()->Selection().Empty());
  QVERIFY(!w.form.PictureView()->PickAction(TPictureView::AdditiveWhite)->isEnabled());
  QCOMPARE(w.boxes, QStringList());
}

void PictureSeenTest::largePictureOpensFitted_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("large");
  QTest::addColumn<bool>("fitted");
  QTest::newRow("large, picture menu") << "menu" << true << true;
  QTest::newRow("large, dropped") << "drop" << true << true;
  QTest::newRow("large, given at start") << "start" << true << true;
  QTest::newRow("small, picture menu") << "menu" << false << false;
  QTest::newRow("large, load button") << "button" << true << false;
}

// A picture larger than the room right of and under the picture's place opens fitted to it; the
// load button keeps the actual size, and a picture that fits is shown pixel for pixel.
void PictureSeenTest::largePictureOpensFitted() {
  QFETCH(QString, how);
  QFETCH(bool, large);
  QFETCH(bool, fitted);
  TShownWindow w;
  const int width = large ? 3000 : 40;
  QString path;
  if (how == "button") {
    path = w.WritePicture("picture.bmp", TBitmap(width, width / 2, 24));
    w.Load(path);
  } else {
    path = Write(Halves(width), w.Path("picture.png"));
    if (how == "menu") {
      w.OpenOther(path);
    } else if (how == "drop") {
      w.Drop(path);
    } else {
      w.form.LoadWhenStarted(path);
      QTRY_COMPARE(w.form.Image2->Picture().Width(), width);
    }
  }
  QCOMPARE(w.boxes, QStringList());
  QApplication::processEvents();
  QCOMPARE(w.form.PictureView()->Fitting(), fitted);
  if (fitted) {
    const QSize room = w.form.viewport()->size() - QSize(464 + 8, 8 + 8);
    const QSize size = w.form.Image1->size();
    QVERIFY2(size.width() <= room.width() && size.height() <= room.height(),
             qPrintable(QString("%1x%2").arg(size.width()).arg(size.height())));
    QVERIFY(size.width() >= room.width() - 1 || size.height() >= room.height() - 1);
  } else {
    QCOMPARE(w.form.Image1->size(), QSize(width, width / 2));
  }
}

// The picture menu's dialogs offer the picture opened last, however it was opened: the open
// dialog the picture itself in its folder, the save dialog its name with -detint before the
// extension (PNG for a GIF, which is not written); before any, nothing.
void PictureSeenTest::dialogsOfferThePicture() {
  TWindowHarness w;
  QString openOffered = "(not asked)";
  QString saveOffered = "(not asked)";
  w.form.OpenDialog2->SetChooser([&](QWidget*, const QString& offered, const QStringList&, int) {
    openOffered = offered;
    return std::optional<TChosenFile>();
  });
  w.form.SaveDialog2->SetChooser([&](QWidget*, const QString& offered, const QStringList&, int) {
    saveOffered = offered;
    return std::optional<TChosenFile>();
  });
  const auto offered = [&] {
    w.form.OpenOtherAction()->trigger();
    w.form.SaveOtherAction()->trigger();
    return QStringList{openOffered, saveOffered};
  };
  QCOMPARE(offered(), (QStringList{"", ""}));

  QVERIFY(QDir(w.dir.path()).mkpath("a/b"));
  struct Case {
    const char* name;
    const char* how;  // "menu", "drop", "start" or "button"
    const char* saved;
  };
  const Case cases[] = {
      {"a/photo.jpg", "menu", "a/photo-detint.jpg"},           {"a/b/scan.TIFF", "drop", "a/b/scan-detint.TIFF"},
      {"a/b/frames.gif", "start", "a/b/frames-detint.png"},    {"a/old.bmp", "button", "a/old-detint.bmp"},
      {"a/b/no extension", "menu", "a/b/no extension-detint"}, {"a/my.photo.png", "menu", "a/my.photo-detint.png"},
  };
  for (const Case& c : cases) {
    const QString path = w.Path(c.name);
    const QString how = c.how;
    if (how == "button") {
      w.WritePicture(c.name, TBitmap(2, 2, 24));
      w.Load(path);
    } else {
      // A name without an extension holds a PNG picture.
      if (!QFileInfo(path).fileName().contains('.')) {
        Write(Asymmetric(), path + ".png");
        QVERIFY(QFile::rename(path + ".png", path));
      } else {
        Write(Asymmetric(), path);
      }
      if (how == "menu") {
        w.form.OpenDialog2->SetChooser([&](QWidget*, const QString&, const QStringList&, int) {
          return std::optional<TChosenFile>(TChosenFile{path, 0});
        });
        w.form.OpenOtherAction()->trigger();
        w.form.OpenDialog2->SetChooser([&](QWidget*, const QString& o, const QStringList&, int) {
          openOffered = o;
          return std::optional<TChosenFile>();
        });
      } else if (how == "drop") {
        DropFile(w, path);
      } else {
        w.form.LoadWhenStarted(path);
        QTRY_COMPARE(w.form.SaveDialog2->FileName(), w.Path(c.saved));
      }
    }
    QVERIFY2(w.boxes.isEmpty(), qPrintable(w.boxes.join('\n')));
    QCOMPARE(offered(), (QStringList{path, w.Path(c.saved)}));
  }
}

// The platform's dialogs of the picture menu, once a picture is open: the open dialog in the
// picture's folder with the picture chosen, the save dialog there with the -detint name.
void PictureSeenTest::realDialogsStartInThePicturesFolder() {
  TForm1 form;
  QStringList boxes;
  SetMessageBox([&](QWidget*, const QString& text, const QString&) { boxes << text; });
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath("photos"));
  const QString photo = Write(Asymmetric(), dir.filePath("photos/photo.jpg"));
  struct Seen {
    QString folder;
    QString offered;
  };
  const auto answer = [](const QString* name, Seen& seen) {
    return std::make_unique<TModalAnswer<QFileDialog>>([name, &seen](QFileDialog* dialog) {
      seen.folder = dialog->directory().absolutePath();
      seen.offered = dialog->selectedFiles().value(0);
      if (name == nullptr) {
        dialog->reject();
        return;
      }
      dialog->selectFile(*name);
      static_cast<QDialog*>(dialog)->accept();
    });
  };
  Seen opened, openAgain, save;
  auto watch = answer(&photo, opened);
  form.OpenOtherAction()->trigger();
  QVERIFY(watch->Answered());
  QCOMPARE(form.Image2->Picture().Width(), 5);
  watch = answer(nullptr, openAgain);
  form.OpenOtherAction()->trigger();
  QVERIFY(watch->Answered());
  watch = answer(nullptr, save);
  form.SaveOtherAction()->trigger();
  QVERIFY(watch->Answered());
  watch.reset();
  const QString folder = QFileInfo(photo).absolutePath();
  QCOMPARE(openAgain.folder, folder);
  QCOMPARE(openAgain.offered, photo);
  QCOMPARE(save.folder, folder);
  QCOMPARE(save.offered, dir.filePath("photos/photo-detint.jpg"));
  QCOMPARE(boxes, QStringList());
  SetMessageBox({});
}

// A file of no bytes opened through the picture menu gives the box of a file no reader takes,
// with detint-cli's own reason, and changes nothing; the load button still takes it as the empty
// picture.
void PictureSeenTest::emptyFileFromTheMenu() {
  TWindowHarness w;
  w.OpenOther(Write(Asymmetric(), w.Path("before.png")));
  const QString empty = w.WriteFile("empty.jpg", QByteArray(""));
  const QStringList before = WindowState(w.form);
  w.OpenOther(empty);
  QCOMPARE(WindowState(w.form), before);
  QCOMPARE(w.boxes.size(), 1);

  QProcess run;
  // detint-cli's English reason, which the window shows whatever the locale.
  QProcessEnvironment english = QProcessEnvironment::systemEnvironment();
  english.remove("LANGUAGE");
  english.insert("LC_ALL", "C");
  run.setProcessEnvironment(english);
  run.start(DETINT_CLI, {"additive", empty, w.Path("out.png")});
  QVERIFY(run.waitForFinished(60000));
  QVERIFY(run.exitCode() != 0);
  const QString cliReason = QString::fromUtf8(run.readAllStandardError()).trimmed().section(": ", 1);
  QCOMPARE(cliReason, QString("empty file: no picture in it"));
  QCOMPARE(w.boxes.first(),
           QStringLiteral("ファイル %1 は画像として読み込めません。%2.").arg(QDir::cleanPath(empty), cliReason));

  w.boxes.clear();
  w.Load(empty);
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(w.form.Image1->size(), QSize(0, 0));
}

QTEST_MAIN(PictureSeenTest)
#include "picture_seen_test.moc"
