// The level bounds of runs of interleaved samples against a plain loop over their pixels: every
// layout, both channel orders and both depths, for lengths around the vector blocks.
#include "colour/level_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "colour/detect.h"
#include "pixels.h"

namespace detint {
namespace {

struct TLayout {
  const char* name;
  int bands;
  int colours;
  TChannelOrder order;
};

constexpr TLayout kLayouts[] = {
    {"grey", 1, 1, TChannelOrder::Rgb},          {"grey and alpha", 2, 1, TChannelOrder::Rgb},
    {"RGB", 3, 3, TChannelOrder::Rgb},           {"BGR", 3, 3, TChannelOrder::Bgr},
    {"RGB and alpha", 4, 3, TChannelOrder::Rgb}, {"BGR and a fourth byte", 4, 3, TChannelOrder::Bgr},
};

// Pixels: none, fewer than a block, and around the blocks of 16 bytes times the stride.
constexpr std::size_t kLengths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 255, 1000, 4099};

// The points pixel by pixel, as TPoints::Include takes a colour, on the samples' scale.
template <class Sample>
TPoints PlainBounds(const std::vector<Sample>& samples, const TLayout& l, int top) {
  TPoints p{0, 0, 0, top, top, top};
  const std::size_t pixels = samples.size() / l.bands;
  if (pixels == 0) return TPoints{};
  const int red = l.colours == 1 || l.order == TChannelOrder::Rgb ? 0 : 2;
  const int blue = l.colours == 1 ? 0 : 2 - red;
  const int green = l.colours == 1 ? 0 : 1;
  for (std::size_t k = 0; k < pixels; ++k) {
    const Sample* s = &samples[k * l.bands];
    p.BR = std::max<int>(p.BR, s[red]);
    p.BG = std::max<int>(p.BG, s[green]);
    p.BB = std::max<int>(p.BB, s[blue]);
    p.DR = std::min<int>(p.DR, s[red]);
    p.DG = std::min<int>(p.DG, s[green]);
    p.DB = std::min<int>(p.DB, s[blue]);
  }
  return p;
}

// Samples each drawn from a range of its own per place in the pixel, so that a sample taken for
// the wrong channel, or an alpha sample taken for a colour, shows.
template <class Sample>
std::vector<Sample> Samples(std::size_t pixels, int bands, int top, std::mt19937& random) {
  std::vector<Sample> samples(pixels * bands);
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const int place = static_cast<int>(k % bands);
    const int low = top / 8 * place, span = top / 2;
    samples[k] = static_cast<Sample>(low + static_cast<int>(random() % (span + 1)));
  }
  return samples;
}

template <class Sample>
void CheckLayouts(int top) {
  std::mt19937 random(top);
  for (const TLayout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    for (std::size_t n : kLengths) {
      SCOPED_TRACE(::testing::Message() << n << " pixels");
      const std::vector<Sample> samples = Samples<Sample>(n, l.bands, top, random);
      EXPECT_EQ(SampleBounds(samples.data(), n, l.bands, l.colours, l.order), PlainBounds(samples, l, top));
    }
  }
}

TEST(SampleBounds, EveryLayoutOf8BitSamples) { CheckLayouts<std::uint8_t>(255); }

TEST(SampleBounds, EveryLayoutOf16BitSamples) { CheckLayouts<std::uint16_t>(65535); }

// The extremes of a depth are found wherever they lie: in the vector blocks or in the tail.
TEST(SampleBounds, ExtremesAtEveryPlace) {
  constexpr std::size_t kPixels = 41;  // two blocks of 16 pixels and a tail, at 8 bits
  for (const TLayout& l : kLayouts) {
    SCOPED_TRACE(l.name);
    for (std::size_t at = 0; at < kPixels * l.bands; ++at) {
      std::vector<std::uint16_t> deep(kPixels * l.bands, 30000);
      std::vector<std::uint8_t> bytes(kPixels * l.bands, 100);
      deep[at] = at % 2 == 0 ? 65535 : 0;
      bytes[at] = at % 2 == 0 ? 255 : 0;
      EXPECT_EQ(SampleBounds(deep.data(), kPixels, l.bands, l.colours, l.order), PlainBounds(deep, l, 65535)) << at;
      EXPECT_EQ(SampleBounds(bytes.data(), kPixels, l.bands, l.colours, l.order), PlainBounds(bytes, l, 255)) << at;
    }
  }
}

// Rows taken one after another give the points of the whole picture; no row changes nothing.
TEST(IncludeSamples, RowsAddUp) {
  std::mt19937 random(3);
  const std::vector<std::uint8_t> first = Samples<std::uint8_t>(37, 4, 255, random);
  const std::vector<std::uint8_t> second = Samples<std::uint8_t>(20, 4, 255, random);
  std::vector<std::uint8_t> both = first;
  both.insert(both.end(), second.begin(), second.end());
  TPoints p;
  IncludeSamples(p, first.data(), 37, 4, 3, TChannelOrder::Bgr);
  IncludeSamples(p, second.data(), 0, 4, 3, TChannelOrder::Bgr);
  IncludeSamples(p, second.data(), 20, 4, 3, TChannelOrder::Bgr);
  EXPECT_EQ(p, SampleBounds(both.data(), 57, 4, 3, TChannelOrder::Bgr));
}

TEST(SampleBounds, OtherLayoutsAreRefused) {
  const std::vector<std::uint8_t> bytes(10, 0);
  const std::vector<std::uint16_t> deep(10, 0);
  EXPECT_THROW(SampleBounds(bytes.data(), 2, 5, 3, TChannelOrder::Rgb), std::invalid_argument);
  EXPECT_THROW(SampleBounds(bytes.data(), 5, 2, 2, TChannelOrder::Rgb), std::invalid_argument);
  EXPECT_THROW(SampleBounds(deep.data(), 5, 2, 3, TChannelOrder::Rgb), std::invalid_argument);
}

// Detection of 16-bit samples without --clip gives the bounds, an empty picture all its start values.
TEST(ClippedSamplePoints16, WithoutClipAreTheBounds) {
  std::mt19937 random(5);
  const std::vector<std::uint16_t> samples = Samples<std::uint16_t>(300, 4, 65535, random);
  EXPECT_EQ(ClippedSamplePoints16(samples.data(), 300, 4, 3, 0), PlainBounds(samples, kLayouts[4], 65535));
  EXPECT_EQ(ClippedSamplePoints16(samples.data(), 0, 4, 3, 0), TPoints{});
}

}  // namespace
}  // namespace detint
