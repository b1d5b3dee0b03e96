// Tests of points carried between the 8-bit level scale and the 16-bit sample scale.
#include "cli/scales.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace detint::cli {
namespace {

TEST(Scales, LevelsAndSamplesRoundToTheNearestWithNoTies) {
  EXPECT_EQ(OnScale({0, 255, 128}, 8, 16), (TLevels{0, 65535, 128 * 257}));
  EXPECT_EQ(OnScale({-1, 300, 7}, 8, 8), (TLevels{-1, 300, 7}));
  // Typed points may lie outside 0..255; they keep their distance from the scale's ends.
  EXPECT_EQ(OnScale({-1, 256, 1}, 8, 16), (TLevels{-257, 65792, 257}));
  // 128 / 257 lies just below one half, 129 / 257 just above; likewise below zero.
  EXPECT_EQ(OnScale({128, 129, 65535}, 16, 8), (TLevels{0, 1, 255}));
  EXPECT_EQ(OnScale({-128, -129, -65535}, 16, 8), (TLevels{0, -1, -255}));
  EXPECT_THROW(OnScale({10'000'000, 0, 0}, 8, 16), std::out_of_range);
}

TEST(Scales, SamplesReadAsLevelsWithTwoDecimalsAtMost) {
  const struct {
    std::int32_t sample;
    const char* level;
  } cases[] = {
      {65535, "255"},     {32768, "127.5"}, {1000, "3.89"},    {257 * 42, "42"},      {0, "0"},
      {1, "0"},           {2, "0.01"},      {-1, "0"},         {-2, "-0.01"},         {-1000, "-3.89"},
      {-32768, "-127.5"}, {65536, "255"},   {65537, "255.01"}, {3 * 257 + 26, "3.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(LevelOfSample(c.sample), c.level) << c.sample;
}

}  // namespace
}  // namespace detint::cli
