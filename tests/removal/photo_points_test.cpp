// Robust detection on photos: each photo of tests/data/photos with a white and a black card pasted
// in, a cast laid over it in linear light, a few hot and dead pixels, saved as JPEG at quality 92.
// The removal from the robust points must come within 1 dB of the removal from the cards' true
// points, measured against the photo before the cast.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/picture_reader.h"
#include "formats/picture_writer.h"
#include "formats/probe.h"
#include "formats/vips/vips_client.h"
#include "removal/correction.h"
#include "removal/points.h"
#include "removal/robust_points.h"

namespace detint::removal {
namespace {

// The sRGB decoding curve on 0..1: an encoded value becomes linear light. Encoded is its inverse,
// and the two thresholds match, since 12.92 x 0.0031308 is about 0.04045.
double Light(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double Encoded(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

formats::TPicture Read(const std::string& path) {
  TReadNotes notes;
  return formats::TPictureReader::Open(formats::TProbe::Of(path))->ReadWhole({}, notes);
}

// Ten times the log of 255 squared over the mean squared difference of the samples. An error of
// one level everywhere gives about 48.1 dB, and equal inputs divide by zero and give infinity. The
// loop runs over a, so b must be at least as long.
double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  for (std::size_t k = 0; k < a.size(); ++k) sum += (double(a[k]) - b[k]) * (double(a[k]) - b[k]);
  return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

double PsnrOfRemoval(const TCorrection& correction, const formats::TPicture& cast,
                     const std::vector<std::uint8_t>& original) {
  // The correction consumes the picture moved into it, so it gets a copy: the caller measures the
  // same picture with three corrections.
  formats::TPicture copy = cast;
  return Psnr(correction.Corrected(std::move(copy)).Samples()->Samples8(), original);
}

struct TCast {
  const char* name;
  TRemovalKind kind;
  std::array<double, 3> overlay;  // the overlay's light, or the filter's
  // The filter's formula doesn't use this, so its case leaves it at 0.
  double transparency;            // of the overlay, 0..1
};

class PhotoPoints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { formats::StartVipsModule(); }
};

TEST_F(PhotoPoints, RobustPointsRemoveAsWellAsTheCardsTruePoints) {
  if (!formats::BuiltWithLibvips()) GTEST_SKIP() << "JPEG is read through libvips";
  const TCast casts[] = {
      {"overlay", TRemovalKind::Additive, {0.55, 0.35, 0.12}, 0.72},
      {"filter", TRemovalKind::Multiplicative, {0.92, 0.78, 0.55}, 0},
  };
  // The process id keeps test processes that run at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("detint-photos-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const TLight light = DisplayLight(tmSRGB, {});
  for (const char* photo : {"aitzgorri", "picosdeeuropa", "sunset", "friends"}) {
    const formats::TPicture read = Read(std::string(DETINT_DATA_DIR) + "/photos/" + photo + ".jpg");
    const int w = read.Width(), h = read.Height();
    std::vector<std::uint8_t> original = read.Samples()->Samples8();
    // The indexing below relies on three interleaved samples per pixel.
    ASSERT_EQ(original.size(), std::size_t(w) * h * 3);
    // The cards: a tenth of the picture's width each, along its bottom.
    const int side = w / 10;
    // The cards go into the reference itself, so the PSNR counts them too. With w = 1000 the side
    // is 100: white fills columns 12 to 111, black 888 to 987.
    for (int j = h - side - 12; j < h - 12; ++j) {
      for (int i = 0; i < side; ++i) {
        for (int k = 0; k < 3; ++k) {
          original[(std::size_t(j) * w + 12 + i) * 3 + k] = 255;
          original[(std::size_t(j) * w + w - 12 - side + i) * 3 + k] = 0;
        }
      }
    }
    for (const TCast& cast : casts) {
      SCOPED_TRACE(std::string(photo) + ", " + cast.name);
      const bool additive = cast.kind == TRemovalKind::Additive;
      // Light in and out is 0..1, which keeps the encoded result within a byte. In red, the
      // overlay takes white to 0.72 + 0.28 x 0.55 = 0.874 and black to 0.154; the filter takes
      // white to 0.92 and leaves black at 0.
      const auto lay = [&](double light, int k) {
        return additive ? cast.transparency * light + (1 - cast.transparency) * cast.overlay[k]
                        : light * cast.overlay[k];
      };
      std::vector<std::uint8_t> samples(original.size());
      for (std::size_t p = 0; p < samples.size(); ++p)
        samples[p] = static_cast<std::uint8_t>(std::lround(255 * Encoded(lay(Light(original[p] / 255.0), int(p % 3)))));
      // Hot and dead pixels of the sensor, each a pixel whole.
      for (int n = 0; n < 6; ++n) {
        // Six places down the diagonal, at multiples of a seventh of each side, dead for even n
        // and hot for odd n.
        const std::size_t p = (std::size_t(h / 7 * (n + 1)) * w + std::size_t(w / 7 * (n + 1))) * 3;
        for (int k = 0; k < 3; ++k) samples[p + k] = n % 2 ? 255 : 0;
      }
      const std::string path = (dir / (std::string(photo) + "-" + cast.name + ".jpg")).string();
      formats::WritePicture(formats::TSampleRaster::FromSamples(w, h, 3, samples), formats::TFileFormat::Jpeg, 92,
                            {path});
      const formats::TPicture jpeg = Read(path);

      TPoints truth;
      // Pointers by channel let one loop fill the named fields. The values are on the 16-bit scale
      // EstimateFine takes, computed from light 1 and 0, so neither 8-bit rounding nor JPEG loss
      // touches them.
      int* const white[3] = {&truth.BR, &truth.BG, &truth.BB};
      int* const black[3] = {&truth.DR, &truth.DG, &truth.DB};
      for (int k = 0; k < 3; ++k) {
        *white[k] = static_cast<int>(std::lround(65535 * Encoded(lay(1, k))));
        *black[k] = static_cast<int>(std::lround(65535 * Encoded(lay(0, k))));
      }
      const double withTruth = PsnrOfRemoval(EstimateFine(cast.kind, truth, light, 8, {}), jpeg, original);
      const TRobustPoints robust = RobustPoints(jpeg);
      const double withRobust =
          PsnrOfRemoval(EstimateFine(cast.kind, FinePoints(robust), light, 8, {}), jpeg, original);
      // The extremes are printed for comparison only; no expectation depends on them.
      const double withExtremes =
          PsnrOfRemoval(Estimate(cast.kind, DetectedPoints(jpeg, 0), light, 8, {}), jpeg, original);
      std::printf("%-14s %-8s cast %5.1f dB, extremes %5.1f dB, robust %5.1f dB, true points %5.1f dB\n", photo,
                  cast.name, Psnr(samples, original), withExtremes, withRobust, withTruth);
      // One-sided: robust points that do better than the true ones pass as well.
      EXPECT_GE(withRobust, withTruth - 1.0);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace detint::removal
