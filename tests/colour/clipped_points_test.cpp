// Tests of the robust point detection (detint-cli's --clip).
#include <gtest/gtest.h>

#include "colour/detect.h"
#include "memory_raster.h"

namespace detint {
namespace {

TEST(ClippedPoints, ZeroIsExactlyTheDetectionAndAStrayPixelIsIgnoredOtherwise) {
  // 100 pixels of levels 20..119 per channel (blue reversed), and one stray white pixel.
  test::TMemoryRaster r(101, 1);
  for (int i = 0; i < 100; ++i) r.SetPixel(i, 0, MakeColor(20 + i, 20 + i, 119 - i));
  r.SetPixel(100, 0, MakeColor(255, 255, 255));
  EXPECT_EQ(ClippedPoints(r, 0), DetectPoints(r));
  EXPECT_EQ(ClippedPoints(r, 0), (TPoints{255, 255, 255, 20, 20, 20}));
  // 1 % of 101 pixels is 1 pixel set aside at each end of each channel.
  EXPECT_EQ(ClippedPoints(r, 1), (TPoints{119, 119, 119, 21, 21, 21}));
  EXPECT_EQ(ClippedPoints(test::TMemoryRaster(0, 0), 5), TPoints{});
}

}  // namespace
}  // namespace detint
