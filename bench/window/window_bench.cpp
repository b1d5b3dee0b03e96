// Times the window's commands on a 6000 x 4000 picture, from the button's click to the window
// repainted with the result: the removals (the click, the removal, the copy back, the conversion
// for drawing and the paint), also with the picture fitted to the window, a detection (exact and
// robust) and loads;
// and a removal's click and its repaint apart. Then the pictures of other formats: opening a JPEG
// and a 16-bit PNG beside libvips' own decode of them, and a removal on the fitted 16-bit picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "formats/dropped.h"
#include "formats/file_format.h"
#include "formats/picture_writer.h"
#include "picture/bmp_writer.h"
#include "window/error_display.h"
#include "window/form1.h"

namespace detint {
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The shown window, with a 6000 x 4000 picture of random pixels loaded through its load button.
struct TBench {
  QTemporaryDir dir;
  QString file;
  TForm1 form;
  int errors = 0;

  TBench() {
    TBitmap picture(kWidth, kHeight, 24);
    std::mt19937 random(24);
    std::uint8_t* bits = picture.BitsToFill();
    for (std::size_t k = 0; k < picture.PixelBytes(); ++k) bits[k] = static_cast<std::uint8_t>(random());
    file = dir.filePath(QStringLiteral("large.bmp"));
    SaveBmp(picture, file.toStdString());

    SetMessageBox([this](QWidget*, const QString&, const QString&) { ++errors; });
    form.OpenDialog1->SetChooser([this](QWidget*, const QString&) { return std::optional<QString>(file); });
    form.show();
    QApplication::processEvents();
    form.Button2->click();
    form.repaint();
    // The additive worked example's points, so that every removal changes the picture.
    const char* const names[] = {"Edit5", "Edit6", "Edit7", "Edit10", "Edit11", "Edit12"};
    const char* const texts[] = {"230", "220", "200", "60", "50", "40"};
    for (int k = 0; k < 6; ++k) form.findChild<QLineEdit*>(names[k])->setText(texts[k]);
  }
};

TBench& Bench() {
  static TBench bench;
  return bench;
}

// Clicks the button, then repaints the window as the event loop would next.
void ClickToShown(benchmark::State& state, QPushButton* TForm1::*button, bool measuredGamma, bool paint) {
  TBench& b = Bench();
  b.form.RadioGroup1->Button(measuredGamma ? 0 : 1)->click();
  for (auto _ : state) {
    (b.form.*button)->click();
    if (paint) b.form.repaint();
  }
  if (b.errors != 0) state.SkipWithError("a command failed");
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void RemovalAdditiveSRGB(benchmark::State& state) { ClickToShown(state, &TForm1::Button9, false, true); }
void RemovalAdditiveGamma(benchmark::State& state) { ClickToShown(state, &TForm1::Button6, true, true); }
void RemovalMultiplicativeSRGB(benchmark::State& state) { ClickToShown(state, &TForm1::Button10, false, true); }
void RemovalClickOnly(benchmark::State& state) { ClickToShown(state, &TForm1::Button9, false, false); }
void Detection(benchmark::State& state) { ClickToShown(state, &TForm1::Button3, false, true); }
// The same with robust detection chosen in the picture's menu: the areas' sums, their choice and
// the two means, then the outlines painted.
void RobustDetection(benchmark::State& state) {
  TBench& b = Bench();
  b.form.RobustDetectionAction()->trigger();
  ClickToShown(state, &TForm1::Button3, false, true);
  b.form.ExactDetectionAction()->trigger();
}
void Load(benchmark::State& state) { ClickToShown(state, &TForm1::Button2, false, true); }

// The removal with the picture fitted to the window: the click, then the conversion for drawing,
// the smooth reduction to the fitted size and the paint.
void RemovalFitted(benchmark::State& state) {
  TBench& b = Bench();
  b.form.PictureView()->FitAction()->trigger();
  b.form.repaint();
  state.counters["scale"] = b.form.PictureView()->Scale();
  ClickToShown(state, &TForm1::Button9, false, true);
  b.form.PictureView()->ActualSizeAction()->trigger();
}

// A repaint after the displayed picture changed: the conversion for drawing and the paint.
void PaintAfterChange(benchmark::State& state) {
  TBench& b = Bench();
  for (auto _ : state) {
    b.form.Image1->SetPicture(b.form.Image3->Picture());
    b.form.repaint();
  }
}

// Loads that alternate between two sizes, so each one also gets a fresh image to draw from.
void LoadNewSize(benchmark::State& state) {
  TBench& b = Bench();
  const QString narrower = b.dir.filePath(QStringLiteral("narrower.bmp"));
  SaveBmp(TBitmap(kWidth - 1, kHeight, 24), narrower.toStdString());
  const QString files[2] = {narrower, b.file};
  int k = 0;
  for (auto _ : state) {
    b.form.OpenDialog1->SetChooser([&](QWidget*, const QString&) { return std::optional<QString>(files[k]); });
    b.form.Button2->click();
    b.form.repaint();
    k ^= 1;
  }
  b.form.OpenDialog1->SetChooser([&b](QWidget*, const QString&) { return std::optional<QString>(b.file); });
  if (b.errors != 0) state.SkipWithError("a command failed");
}

// ---- Pictures of other formats ----

// The JPEG file at path given an EXIF block of the orientation alone, after its JFIF segment, as a
// camera held upright writes one.
void AddOrientation(const QString& path, int orientation) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  QByteArray bytes = file.readAll();
  file.close();
  // "Exif\0\0", a little-endian TIFF header and one directory of one entry: Orientation (274).
  const unsigned char exif[] = {'E', 'x',  'i',  'f', 0,
                                0,   'I',  'I',  42,  0,
                                8,   0,    0,    0,   1,
                                0,   0x12, 0x01, 3,   0,
                                1,   0,    0,    0,   static_cast<unsigned char>(orientation),
                                0,   0,    0,    0,   0,
                                0,   0};
  QByteArray segment("\xff\xe1", 2);
  const int length = int(sizeof exif) + 2;
  segment.append(char(length >> 8)).append(char(length & 0xff));
  segment.append(reinterpret_cast<const char*>(exif), sizeof exif);
  int at = 2;
  if (bytes.size() > 6 && quint8(bytes[2]) == 0xff && quint8(bytes[3]) == 0xe0)
    at = 4 + (quint8(bytes[4]) << 8 | quint8(bytes[5]));
  bytes.insert(at, segment);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

// A 6000 x 4000 photo-like JPEG (quality 95), the same turned a quarter by its EXIF orientation,
// and a 16-bit PNG: smooth gradients under mild noise, opened through the picture menu of a window
// of their own.
struct TOtherBench {
  QTemporaryDir dir;
  QString jpeg, turnedJpeg, png16;
  TForm1 form;
  int errors = 0;

  TOtherBench() {
    std::mt19937 random(21);
    std::vector<std::uint16_t> samples(std::size_t{kWidth} * kHeight * 3);
    std::size_t k = 0;
    for (int j = 0; j < kHeight; ++j) {
      for (int i = 0; i < kWidth; ++i) {
        const int base[3] = {8000 + i * 9, 12000 + j * 11, 30000 + (i + j) * 4};
        for (int c = 0; c < 3; ++c) samples[k++] = static_cast<std::uint16_t>(base[c] + int(random() % 512));
      }
    }
    const formats::TSampleRaster deep = formats::TSampleRaster::FromSamples16(kWidth, kHeight, 3, std::move(samples));
    jpeg = dir.filePath(QStringLiteral("photo.jpg"));
    png16 = dir.filePath(QStringLiteral("scan16.png"));
    formats::WritePicture(formats::TPicture(deep).ForFormat(formats::TFileFormat::Jpeg), formats::TFileFormat::Jpeg, 95,
                          {jpeg.toStdString()});
    formats::WritePicture(formats::TPicture(deep), formats::TFileFormat::Png, 95, {png16.toStdString()});
    turnedJpeg = dir.filePath(QStringLiteral("turned.jpg"));
    QFile::copy(jpeg, turnedJpeg);
    AddOrientation(turnedJpeg, 6);
    SetMessageBox([this](QWidget*, const QString&, const QString&) { ++errors; });
    form.show();
    QApplication::processEvents();
    const char* const names[] = {"Edit5", "Edit6", "Edit7", "Edit10", "Edit11", "Edit12"};
    const char* const texts[] = {"230", "220", "200", "60", "50", "40"};
    for (int k = 0; k < 6; ++k) form.findChild<QLineEdit*>(names[k])->setText(texts[k]);
  }

  void Open(const QString& file) {
    form.OpenDialog2->SetChooser([file](QWidget*, const QString&, const QStringList&, int) {
      return std::optional<TChosenFile>({file, 0});
    });
    form.OpenOtherAction()->trigger();
    form.repaint();
  }
};

TOtherBench& OtherBench() {
  static TOtherBench bench;
  return bench;
}

// From the file chosen to the picture shown, fitted to the window as the menu opens a picture
// larger than it; or then shown at actual size, which draws the whole picture (turned, for the
// turned JPEG).
void OpenOther(benchmark::State& state, QString TOtherBench::*file, bool actualSize = false) {
  TOtherBench& b = OtherBench();
  for (auto _ : state) {
    b.Open(b.*file);
    if (actualSize) {
      b.form.PictureView()->ActualSizeAction()->trigger();
      b.form.repaint();
    }
  }
  if (b.errors != 0) state.SkipWithError("a command failed");
  if (file == &TOtherBench::turnedJpeg && b.form.Image1->Held().Orientation() != 6)
    state.SkipWithError("the picture opened is not turned");
}
void OpenJpeg(benchmark::State& state) { OpenOther(state, &TOtherBench::jpeg); }
void OpenTurnedJpeg(benchmark::State& state) { OpenOther(state, &TOtherBench::turnedJpeg); }
void OpenJpegActualSize(benchmark::State& state) { OpenOther(state, &TOtherBench::jpeg, true); }
void OpenTurnedJpegActualSize(benchmark::State& state) { OpenOther(state, &TOtherBench::turnedJpeg, true); }
void OpenPng16(benchmark::State& state) { OpenOther(state, &TOtherBench::png16); }

// libvips' own decode of the same file into its own format, as `vips copy f.jpg f.v` does it.
void VipsCopy(benchmark::State& state, QString TOtherBench::*file) {
  TOtherBench& b = OtherBench();
  const QString target = b.dir.filePath(QStringLiteral("copy.v"));
  for (auto _ : state) {
    QProcess vips;
    vips.start(QStringLiteral("vips"), {QStringLiteral("copy"), b.*file, target});
    if (!vips.waitForFinished(-1) || vips.exitCode() != 0) state.SkipWithError("vips copy failed");
  }
}
void VipsCopyJpeg(benchmark::State& state) { VipsCopy(state, &TOtherBench::jpeg); }
void VipsCopyPng16(benchmark::State& state) { VipsCopy(state, &TOtherBench::png16); }

// Lets the window run its event loop for ms milliseconds, as it does while the user looks at the
// picture: timers started by the last command fire, and work they start on other threads goes on.
void LookAtThePicture(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

// The sRGB additive removal on the 16-bit picture fitted to the window, from the click to the
// picture shown: the first click after the picture was opened, fitted and looked at for a second,
// long enough for the working slot to make the storage of the removal's result ready. Each
// repetition opens the picture again and times that one click.
void Removal16Fitted(benchmark::State& state) {
  TOtherBench& b = OtherBench();
  b.Open(b.png16);
  b.form.PictureView()->FitAction()->trigger();
  b.form.repaint();
  b.form.RadioGroup1->Button(1)->click();
  LookAtThePicture(TImage::kPrepareDelayMs + 700);
  for (auto _ : state) {
    b.form.Button9->click();
    b.form.repaint();
  }
  b.form.PictureView()->ActualSizeAction()->trigger();
  if (b.errors != 0) state.SkipWithError("a command failed");
}

BENCHMARK(RemovalAdditiveSRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RemovalAdditiveGamma)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RemovalMultiplicativeSRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RemovalFitted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RemovalClickOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PaintAfterChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Detection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RobustDetection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadNewSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenTurnedJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenJpegActualSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenTurnedJpegActualSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsCopyJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenPng16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VipsCopyPng16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Removal16Fitted)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace detint

int main(int argc, char** argv) {
  // Without a display the window runs on Qt's offscreen platform, which paints the same way, on a
  // screen of 1920 x 1080 that holds the window at its stored size.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" DETINT_BENCH_SCREEN);
  }
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
