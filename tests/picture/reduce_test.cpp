// Tests of the reduction for drawing: box means, row order, and the same result for every format.
#include "picture/reduce.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace detint {
namespace {

std::vector<std::uint32_t> Reduced(const TBitmap& picture, int width, int height) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  ReduceToArgb32(picture, width, height, out.data());
  return out;
}

// 5 x 3 pixels with distinct channels; reduced to 2 x 2 the boxes are columns 0-1 and 2-4,
// rows 0 and 1-2.
TBitmap Small(int bitsPerPixel, bool topDown) {
  TBitmapFormat format;
  format.width = 5;
  format.height = 3;
  format.bitsPerPixel = bitsPerPixel;
  format.topDown = topDown;
  TBitmap picture(format);
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 3; ++j) picture.SetPixel(i, j, MakeColor(10 * i, 100 + 50 * j, 7));
  }
  return picture;
}

TEST(ReduceToArgb32, EachDrawnPixelIsTheMeanOfItsBox) {
  struct Case {
    const char* name;
    int bitsPerPixel;
    bool topDown;
  };
  const Case cases[] = {{"24 bits, bottom-up", 24, false}, {"24 bits, top-down", 24, true}, {"32 bits", 32, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Red: (0 + 10) / 2 = 5, (20 + 30 + 40) / 3 = 30; green: 100, then (150 + 200) / 2 = 175.
    EXPECT_EQ(Reduced(Small(c.bitsPerPixel, c.topDown), 2, 2),
              (std::vector<std::uint32_t>{0xFF056407, 0xFF1E6407, 0xFF05AF07, 0xFF1EAF07}));
    // Not reduced at all, it is the picture itself.
    std::vector<std::uint32_t> whole(15);
    Small(c.bitsPerPixel, c.topDown).ToArgb32(whole.data());
    EXPECT_EQ(Reduced(Small(c.bitsPerPixel, c.topDown), 5, 3), whole);
  }
}

TEST(ReduceToArgb32, RoundsEachMeanToNearest) {
  TBitmap picture(2, 1, 24);
  picture.SetPixel(0, 0, MakeColor(0, 1, 2));
  picture.SetPixel(1, 0, MakeColor(1, 2, 4));  // means 0.5, 1.5, 3
  EXPECT_EQ(Reduced(picture, 1, 1), (std::vector<std::uint32_t>{0xFF010203}));
}

}  // namespace
}  // namespace detint
