// Tests of 16-bit samples written as the levels they stand for.
#include "cli/scales.h"

#include <gtest/gtest.h>

namespace detint::cli {
namespace {

TEST(Scales, SamplesReadAsLevelsWithTwoDecimalsAtMost) {
  const struct {
    std::int32_t sample;
    const char* level;
  } cases[] = {
      {65535, "255"},     {32768, "127.5"}, {1000, "3.89"},    {257 * 42, "42"},      {0, "0"},
      {1, "0"},           {2, "0.01"},      {-1, "0"},         {-2, "-0.01"},         {-1000, "-3.89"},
      {-32768, "-127.5"}, {65536, "255"},   {65537, "255.01"}, {3 * 257 + 26, "3.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(SampleLevelText(c.sample), c.level) << c.sample;
}

}  // namespace
}  // namespace detint::cli
