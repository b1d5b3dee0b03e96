// The EXIF orientations as a mapping of pixels, on a picture of 5 x 3 whose every pixel shows.
#include "formats/orientation.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace detint::formats {
namespace {

constexpr int kWidth = 5;
constexpr int kHeight = 3;

// Where the stored picture's first pixel (0, 0) and the last of its first row (4, 0) are seen, by
// the sides EXIF names for its first row and column.
struct Case {
  int exif;
  TPixelAt first;
  TPixelAt endOfRow;
};

const Case kCases[] = {
    {1, {0, 0}, {4, 0}},  // as stored
    {2, {4, 0}, {0, 0}},  // mirrored
    {3, {4, 2}, {0, 2}},  // half a turn
    {4, {0, 2}, {4, 2}},  // flipped
    {5, {0, 0}, {0, 4}},  // transposed: the first row is the left column
    {6, {2, 0}, {2, 4}},  // a quarter turn clockwise: the first row on the right, top down
    {7, {2, 4}, {2, 0}},  // transversed
    {8, {0, 4}, {0, 0}},  // a quarter turn anticlockwise: the first row on the left, bottom up
};

TEST(Orientation, EveryOrientationMovesEachPixelOnceAndItsInverseBringsItBack) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.exif);
    EXPECT_EQ(SeenPixel(c.exif, {0, 0}, kWidth, kHeight), c.first);
    EXPECT_EQ(SeenPixel(c.exif, {kWidth - 1, 0}, kWidth, kHeight), c.endOfRow);
    const int seenWidth = Transposed(c.exif) ? kHeight : kWidth;
    const int seenHeight = Transposed(c.exif) ? kWidth : kHeight;
    std::set<std::pair<int, int>> seen;
    for (int j = 0; j < kHeight; ++j) {
      for (int i = 0; i < kWidth; ++i) {
        const TPixelAt at = SeenPixel(c.exif, {i, j}, kWidth, kHeight);
        EXPECT_TRUE(at.x >= 0 && at.x < seenWidth && at.y >= 0 && at.y < seenHeight) << i << "," << j;
        seen.insert({at.x, at.y});
        EXPECT_EQ(StoredPixel(c.exif, at, kWidth, kHeight), (TPixelAt{i, j}));
        EXPECT_EQ(SeenPixel(InverseOrientation(c.exif), at, seenWidth, seenHeight), (TPixelAt{i, j}));
      }
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWidth * kHeight));
  }
}

TEST(Orientation, UnknownValuesReadAsStored) {
  for (int exif : {0, 9, -1}) {
    SCOPED_TRACE(exif);
    EXPECT_EQ(KnownOrientation(exif), 1);
    EXPECT_FALSE(Transposed(exif));
    EXPECT_EQ(SeenPixel(exif, {3, 1}, kWidth, kHeight), (TPixelAt{3, 1}));
  }
}

}  // namespace
}  // namespace detint::formats
