// Tests of white and black point detection, through the pixel-by-pixel scan and the memory scan.
#include "colour/detect.h"

#include <gtest/gtest.h>

#include <vector>

#include "colour_checks.h"
#include "memory_raster.h"
#include "pixels.h"

namespace detint {
namespace {

using test::TPixelRaster;

TEST(DetectPoints, Cases) {
  struct Case {
    const char* name;
    int width, height;
    TColor fill;
    std::vector<std::pair<int, TColor>> pixels;  // column-major index, colour
    TPoints expected;                            // white BR, BG, BB; black DR, DG, DB
  };
  const Case cases[] = {
      {"no columns", 0, 3, 0, {}, {0, 0, 0, 255, 255, 255}},
      {"no rows", 3, 0, 0, {}, {0, 0, 0, 255, 255, 255}},
      {"one colour", 5, 3, MakeColor(10, 20, 30), {}, {10, 20, 30, 10, 20, 30}},
      {"points that are no pixel's colour",
       1,
       2,
       MakeColor(255, 0, 0),
       {{1, MakeColor(0, 0, 255)}},
       {255, 0, 255, 0, 0, 0}},
      {"white and black present",
       4,
       4,
       MakeColor(90, 180, 30),
       {{5, MakeColor(255, 255, 255)}, {11, MakeColor(0, 0, 0)}},
       {255, 255, 255, 0, 0, 0}},
      // 17 × 3 leaves a remainder after the memory scan's blocks of 16 pixels.
      {"extremes in the last pixel",
       17,
       3,
       MakeColor(100, 100, 100),
       {{50, MakeColor(101, 99, 100)}},
       {101, 100, 100, 100, 99, 100}},
      {"extremes in the first pixel",
       17,
       3,
       MakeColor(100, 100, 100),
       {{0, MakeColor(7, 100, 200)}},
       {100, 100, 200, 7, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelRaster pixels(c.width, c.height, c.fill);
    test::TMemoryRaster memory(c.width, c.height);
    for (int i = 0; i < c.width; ++i) {
      for (int j = 0; j < c.height; ++j) memory.SetPixel(i, j, c.fill);
    }
    for (auto [k, colour] : c.pixels) {
      pixels.SetPixel(k / c.height, k % c.height, colour);
      memory.SetPixel(k / c.height, k % c.height, colour);
    }
    EXPECT_EQ(DetectPoints(pixels), c.expected);
    EXPECT_EQ(DetectPoints(memory), c.expected);
  }
}

}  // namespace
}  // namespace detint
