// Tests of points carried between the 8-bit level scale and the 16-bit sample scale.
#include "removal/scale.h"

#include <gtest/gtest.h>

namespace detint::removal {
namespace {

TEST(Scales, LevelsAndSamplesRoundToTheNearestWithNoTies) {
  EXPECT_EQ(OnScale(TLevels{0, 255, 128}, 8, 16), (TLevels{0, 65535, 128 * 257}));
  EXPECT_EQ(OnScale(TLevels{-1, 300, 7}, 8, 8), (TLevels{-1, 300, 7}));
  // Typed points may lie outside 0..255; they keep their distance from the scale's ends.
  EXPECT_EQ(OnScale(TLevels{-1, 256, 1}, 8, 16), (TLevels{-257, 65792, 257}));
  // 128 / 257 lies just below one half, 129 / 257 just above; likewise below zero.
  EXPECT_EQ(OnScale(TLevels{128, 129, 65535}, 16, 8), (TLevels{0, 1, 255}));
  EXPECT_EQ(OnScale(TLevels{-128, -129, -65535}, 16, 8), (TLevels{0, -1, -255}));
  EXPECT_EQ(OnScale(TPoints{1, 2, 3, 4, 5, 6}, 8, 16), (TPoints{257, 514, 771, 1028, 1285, 1542}));
}

// The first level that cannot stand for a sample is named, white point first; the error is one of
// ours, so both programs show its text as they show any other.
TEST(Scales, ALevelTooFarOutNamesItself) {
  try {
    OnScale(TPoints{0, 0, 0, 10'000'000, -9'000'000, 0}, 8, 16);
    FAIL() << "no error";
  } catch (const Exception& e) {
    const auto* scale = dynamic_cast<const EScaleError*>(&e);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->Level(), 10'000'000);
    EXPECT_EQ(e.Message(), "the level 10000000 is too far out of range to stand for a 16-bit sample");
  }
  EXPECT_EQ(OnScale(TLevels{10'000'000, 0, 0}, 8, 8)[0], 10'000'000);
}

}  // namespace
}  // namespace detint::removal
