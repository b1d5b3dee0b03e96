// The image that counts the samples a pass makes: every layout and depth against counts made sample
// by sample, the pixels passed on unchanged, on as many threads as libvips runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <vips/vips8>

#include "formats/vips/vips_counted_image.h"
#include "vips_samples.h"

namespace detint::formats {
namespace {

using vips::VImage;

// Tall enough for many strips, taken by several threads.
constexpr int kWidth = 301;
constexpr int kHeight = 400;

class CountedImage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(VIPS_INIT("counted_image_test"), 0);
    vips_concurrency_set(4);
  }
};

// Samples of the given depth that crowd a few values (as a photo's do) and reach the ends of the
// scale, as an image of libvips' own memory.
VImage CrowdedImage(int bands, int bits, std::mt19937& random) {
  const std::size_t count = std::size_t{kWidth} * kHeight * static_cast<std::size_t>(bands);
  const int top = bits == 8 ? 255 : 65535;
  std::vector<std::uint16_t> samples(count);
  std::uniform_int_distribution<int> any(0, top);
  std::normal_distribution<double> near(top * 0.4, top * 0.02);
  for (std::uint16_t& s : samples) {
    const int v = random() % 4 == 0 ? any(random) : static_cast<int>(near(random));
    s = static_cast<std::uint16_t>(std::clamp(v, 0, top));
  }
  samples[0] = 0;
  samples[count - 1] = static_cast<std::uint16_t>(top);
  VImage image = VImage::new_from_memory(samples.data(), count * 2, kWidth, kHeight, bands, VIPS_FORMAT_USHORT).copy();
  if (bits == 8) image = image.cast(VIPS_FORMAT_UCHAR);
  return image.copy_memory();
}

TEST_F(CountedImage, CountsEveryColourSampleOnceAndPassesThePixelsOn) {
  struct Case {
    int bands, bits;
  };
  const Case cases[] = {{1, 8}, {2, 8}, {3, 8}, {4, 8}, {1, 16}, {2, 16}, {3, 16}, {4, 16}};
  std::mt19937 random(23);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bands) + " bands, " + std::to_string(c.bits) + " bits");
    const VImage image = CrowdedImage(c.bands, c.bits, random);
    const auto counts = std::make_shared<TSampleCounts>();
    const VImage copied = Counted(image, counts).copy_memory();

    const std::vector<std::uint16_t> in = test::SamplesOf<std::uint16_t>(image.cast(VIPS_FORMAT_USHORT));
    EXPECT_EQ(test::SamplesOf<std::uint16_t>(copied.cast(VIPS_FORMAT_USHORT)), in);
    EXPECT_EQ(copied.format(), image.format());
    EXPECT_EQ(copied.bands(), image.bands());

    const bool grey = c.bands <= 2;
    TSampleCounts expected;
    for (auto& channel : expected) channel.assign(c.bits == 8 ? 256 : 65536, 0);
    for (std::size_t p = 0; p < std::size_t{kWidth} * kHeight; ++p) {
      const std::uint16_t* s = &in[p * static_cast<std::size_t>(c.bands)];
      for (int ch = 0; ch < 3; ++ch) ++expected[ch][s[grey ? 0 : ch]];
    }
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ((*counts)[ch], expected[ch]) << "channel " << ch;
  }
}

}  // namespace
}  // namespace detint::formats
