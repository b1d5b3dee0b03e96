// Counting the colour samples of rows: every layout and depth against counts made sample by
// sample, over rows whose lengths leave every remainder of the four lanes, with runs of one sample
// (as a photo's smooth areas have) and both ends of the scale.
#include "formats/sample_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace detint::formats {
namespace {

template <class Sample>
void CheckLayout(int bands, int bits, std::mt19937& random) {
  const std::size_t entries = bits == 8 ? 256 : 65536;
  const bool grey = bands <= 2;
  TSampleCounter counter(bands, bits);
  TSampleCounts expected;
  for (auto& channel : expected) channel.assign(entries, 0);
  for (std::size_t width : {1u, 2u, 3u, 4u, 5u, 7u, 64u, 301u}) {
    std::vector<Sample> row(width * static_cast<std::size_t>(bands));
    for (std::size_t k = 0; k < row.size(); ++k) {
      // Runs of one value, then random values, then the ends of the scale.
      const std::size_t pixel = k / static_cast<std::size_t>(bands);
      row[k] = static_cast<Sample>(pixel < width / 2 ? 17 + k % static_cast<std::size_t>(bands) : random() % entries);
    }
    row.front() = 0;
    row.back() = static_cast<Sample>(entries - 1);
    counter.AddRow(row.data(), width);
    for (std::size_t p = 0; p < width; ++p) {
      const Sample* s = &row[p * static_cast<std::size_t>(bands)];
      for (int c = 0; c < 3; ++c) ++expected[c][s[grey ? 0 : c]];
    }
  }
  const TSampleCounts counts = counter.Counts();
  for (int c = 0; c < 3; ++c) EXPECT_EQ(counts[c], expected[c]) << "channel " << c;
}

TEST(SampleCounts, CountEveryColourSampleOfEveryLayout) {
  std::mt19937 random(7);
  for (int bands = 1; bands <= 4; ++bands) {
    SCOPED_TRACE(std::to_string(bands) + " bands");
    CheckLayout<std::uint8_t>(bands, 8, random);
    CheckLayout<std::uint16_t>(bands, 16, random);
  }
}

TEST(SampleCounts, OtherLayoutsAreRefused) {
  EXPECT_THROW(TSampleCounter(0, 8), std::invalid_argument);
  EXPECT_THROW(TSampleCounter(5, 8), std::invalid_argument);
  EXPECT_THROW(TSampleCounter(3, 12), std::invalid_argument);
}

}  // namespace
}  // namespace detint::formats
