// Tests of the rectangle levels: corner order and cutting, exact sums, rounding ties to even.
#include "colour/region_levels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "colour_checks.h"
#include "pixels.h"

namespace detint {
namespace {

using test::TPixelRaster;

TEST(RoundedQuotient, RoundsToNearestWithTiesToEven) {
  struct Case {
    const char* name;
    std::int64_t sum, count, expected;
  };
  // The largest int64, 2^63 - 1, leaves no headroom for intermediate sums or doubling.
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  // The odd count 667 cannot tie: twice 333 is 666, just under it, and twice 334 is 668, just
  // over. In the huge count case the sum is 2^62, so doubling it to compare with the count would
  // overflow.
  const Case cases[] = {
      {"exact", 12, 4, 3},
      {"below a half", 13, 4, 3},     // 3.25
      {"above a half", 15, 4, 4},     // 3.75
      {"half, even below", 5, 2, 2},  // 2.5
      {"half, odd below", 7, 2, 4},   // 3.5
      {"half of one", 1, 2, 0},       // 0.5
      {"just below a half", 333, 667, 0},
      {"just above a half", 334, 667, 1},
      {"zero", 0, 9, 0},
      {"one pixel", 255, 1, 255},
      {"huge sum, half to even", big, 2, big / 2 + 1},  // (2^63 - 1) / 2: 2^62 - 1 is odd
      {"huge count", big / 2 + 1, big, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RoundedQuotient(c.sum, c.count), c.expected);
  }
}

TEST(SpannedRect, TakesCornersInAnyOrderAndCutsToThePicture) {
  struct Case {
    const char* name;
    int i0, j0, i1, j1;
    TPixelRect expected;
  };
  // Expected values are left, top, width and height, and both corners belong to the rectangle:
  // columns 1 to 3 give width 3. Cutting 8..50 to a picture 10 wide leaves columns 8 and 9. The
  // far outside corners lie 4000000000 apart, more than a 32-bit int holds, so the cut must come
  // before the width is taken.
  const Case cases[] = {
      {"one pixel", 2, 3, 2, 3, {2, 3, 1, 1}},
      {"forwards", 1, 1, 3, 2, {1, 1, 3, 2}},
      {"backwards", 3, 2, 1, 1, {1, 1, 3, 2}},
      {"leaving right and bottom", 8, 8, 50, 70, {8, 8, 2, 2}},
      {"leaving left and top", 1, 1, -5, -9, {0, 0, 2, 2}},
      {"far outside", -2000000000, 0, 2000000000, 0, {0, 0, 10, 1}},
      {"wholly outside", 12, 0, 20, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SpannedRect(c.i0, c.j0, c.i1, c.j1, 10, 10), c.expected);
  }
  // A picture without pixels has nothing to span, even for the corner 0, 0.
  EXPECT_TRUE(SpannedRect(0, 0, 0, 0, 0, 0).Empty());
}

// A 3 x 2 picture whose channels differ so a swapped channel or a missed pixel shows.
TPixelRaster Patch() {
  TPixelRaster r(3, 2);
  r.SetPixel(0, 0, MakeColor(10, 200, 0));
  r.SetPixel(1, 0, MakeColor(11, 100, 255));
  r.SetPixel(2, 0, MakeColor(12, 0, 7));
  r.SetPixel(0, 1, MakeColor(13, 50, 9));
  r.SetPixel(1, 1, MakeColor(14, 60, 1));
  r.SetPixel(2, 1, MakeColor(15, 70, 2));
  return r;
}

TEST(RegionLevels, MeanLowestHighestAndCountPerChannel) {
  const TPixelRaster r = Patch();
  const TRegionLevels all = RegionLevels(r, {0, 0, 3, 2});
  EXPECT_EQ(all.count, 6);
  EXPECT_EQ(all.sum, (std::array<std::int64_t, 3>{75, 480, 274}));
  // 12.5 rounds to 12 (even), 80 exactly, 45.67 to 46.
  EXPECT_EQ(all.Mean(0), 12);
  EXPECT_EQ(all.Mean(1), 80);
  EXPECT_EQ(all.Mean(2), 46);
  // Red has its lowest value in the first pixel and its highest in the last, so a scan that stops
  // short at either end fails here.
  EXPECT_EQ(all.lowest, (std::array<int, 3>{10, 0, 0}));
  EXPECT_EQ(all.highest, (std::array<int, 3>{15, 200, 255}));

  // One column each: (11 + 14) / 2 = 12.5 rounds down to 12, (12 + 15) / 2 = 13.5 up to 14.
  const TRegionLevels middle = RegionLevels(r, {1, 0, 1, 2});
  EXPECT_EQ(middle.count, 2);
  EXPECT_EQ(middle.Mean(0), 12);
  EXPECT_EQ(RegionLevels(r, {2, 0, 1, 2}).Mean(0), 14);

  // An empty rectangle has no pixels to divide by, and its mean must come out as 0 without a
  // fault.
  const TRegionLevels none = RegionLevels(r, {});
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.Mean(0), 0);
}

}  // namespace
}  // namespace detint
