// Robust detection on files read in passes: every format and layout gives the points, areas and
// left-out shares of the same file read whole, whether the passes hold the decoded picture or
// decode it again (the memory available too small to hold it), and however libvips cuts the
// picture into rectangles (a tiled TIFF's tiles straddle the cells).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <vips/vips8>

#include "files.h"
#include "formats/passes.h"
#include "formats/picture_reader.h"
#include "formats/probe.h"
#include "formats/read_limits.h"
#include "formats/vips/vips_client.h"
#include "removal/robust_points.h"

namespace detint::removal {
namespace {

using vips::VImage;

// An odd size whose cells (3 pixels) fit neither libvips' tiles nor its strips.
constexpr int kWidth = 643, kHeight = 517;

// A noisy scene with a light and a dark card, clipped in places; bands 1 to 4, 8 or 16 bits.
VImage Scene(int bands, int bits) {
  const VImage xy = VImage::xyz(kWidth, kHeight);
  const VImage x = xy.extract_band(0), y = xy.extract_band(1);
  const auto noise = [](double sigma) {
    return VImage::gaussnoise(kWidth, kHeight, VImage::option()->set("sigma", sigma)->set("mean", 0.0));
  };
  VImage rgb = (x * 0.3 + 20 + noise(4)).bandjoin(y * 0.4 + 30 + noise(5)).bandjoin((x + y) * 0.15 + 10 + noise(6));
  const VImage light = (x > 400) & (x < 480) & (y > 60) & (y < 130);
  const VImage dark = (x > 90) & (x < 170) & (y > 380) & (y < 450);
  rgb = light.ifthenelse(noise(3).bandjoin(noise(3)).bandjoin(noise(3)) + std::vector<double>{246, 240, 232}, rgb);
  rgb = dark.ifthenelse(noise(3).bandjoin(noise(3)).bandjoin(noise(3)) + std::vector<double>{9, 12, 15}, rgb);
  VImage image = bands <= 2 ? rgb.extract_band(1) : rgb;
  if (bands == 2 || bands == 4) image = image.bandjoin(x + y);  // an alpha that varies
  const bool deep = bits == 16;
  image = (deep ? image * 257 : image).cast(deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
  const VipsInterpretation interpretation = bands <= 2 ? (deep ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                                                       : (deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
  return image.copy(VImage::option()->set("interpretation", interpretation)).copy_memory();
}

std::uint64_t gAvailable = 0;
std::uint64_t Available() { return gAvailable; }

class RobustPasses : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { formats::StartVipsModule(); }
  void TearDown() override { formats::SetReadLimits(formats::TReadLimits{}); }
  const test::TTempDir dir_;
};

void ExpectSamePoints(const TRobustPoints& a, const TRobustPoints& b) {
  EXPECT_EQ(a.whiteArea, b.whiteArea);
  EXPECT_EQ(a.blackArea, b.blackArea);
  EXPECT_EQ(a.white, b.white);
  EXPECT_EQ(a.black, b.black);
  EXPECT_EQ(a.whiteLeftOut, b.whiteLeftOut);
  EXPECT_EQ(a.blackLeftOut, b.blackLeftOut);
  EXPECT_EQ(a.clipped, b.clipped);
  EXPECT_EQ(a.maxLevel, b.maxLevel);
}

TEST_F(RobustPasses, GiveThePointsOfTheFileReadWhole) {
  if (!formats::BuiltWithLibvips()) GTEST_SKIP() << "these formats are read through libvips";
  struct Case {
    const char* name;  // the file, with libvips' options for its saver
    int bands, bits;
  };
  const Case cases[] = {
      {"rgb8.png", 3, 8},
      {"rgba16.png", 4, 16},
      {"grey8.png", 1, 8},
      {"rgb8.jpg[Q=90]", 3, 8},
      {"grey8.jpg[Q=90]", 1, 8},
      {"rgb16.tif", 3, 16},  // uncompressed: read by our own code, visited through libvips
      {"greya16.tif[compression=lzw]", 2, 16},
      {"rgb8_tiled.tif[tile,tile-width=64,tile-height=48]", 3, 8},
      {"rgba8.webp[lossless]", 4, 8},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    const std::string path = dir_ / name.substr(0, name.find('['));
    Scene(c.bands, c.bits).write_to_file((dir_ / name).c_str());
    const formats::TProbe probe = formats::TProbe::Of(path);
    TReadNotes notes;
    const TRobustPoints whole = RobustPoints(formats::TPictureReader::Open(probe)->ReadWhole({}, notes));

    const std::uint64_t sampleBytes = std::uint64_t{kWidth} * kHeight * c.bands * (c.bits / 8);
    for (const bool held : {true, false}) {
      SCOPED_TRACE(name + (held ? ", held" : ", decoded again"));
      // A WebP picture is decoded whole even for a pass: what is available must hold it once.
      gAvailable = held ? 4 * sampleBytes : 3 * sampleBytes;
      formats::SetReadLimits(formats::TReadLimits{formats::kDefaultMaxPixels, &Available, 1});
      std::optional<formats::TPasses> passes = formats::TPasses::Open(formats::TProbe::Of(path));
      ASSERT_TRUE(passes);
      ExpectSamePoints(RobustPoints(*passes), whole);
      formats::SetReadLimits(formats::TReadLimits{});
    }
  }
}

}  // namespace
}  // namespace detint::removal
