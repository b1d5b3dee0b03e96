// The levels of a rectangle of a picture: per-channel mean, lowest and highest level, pixel count.
#pragma once

#include <array>
#include <cstdint>

#include "colour/raster.h"

namespace detint {

// A rectangle of pixels: columns left .. left + width - 1, rows top .. top + height - 1.
struct TPixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const TPixelRect&) const = default;
};

// The rectangle spanned by two corner pixels given in any order, both included, cut to a
// raster of width x height pixels; empty where nothing of it lies inside.
TPixelRect SpannedRect(int i0, int j0, int i1, int j1, int width, int height);

// Per channel, [0] red, [1] green, [2] blue.
struct TRegionLevels {
  std::int64_t count = 0;
  std::array<std::int64_t, 3> sum{};
  // How many units of sum make one level: 1 for a sum of levels, 257 for a sum of 16-bit samples,
  // whose mean is then rounded once, from the samples themselves.
  std::int64_t perLevel = 1;
  std::array<int, 3> lowest{255, 255, 255};
  std::array<int, 3> highest{0, 0, 0};

  // The mean level of a channel, sum / (count x perLevel) rounded to nearest, ties to even; 0 for
  // no pixels.
  int Mean(int channel) const;
  // The mean of a channel on the scale of what was summed (a level, or a 16-bit sample), sum /
  // count rounded to nearest, ties to even; 0 for no pixels.
  int MeanSample(int channel) const;
};

// Reads every pixel of the rectangle, which must lie inside the raster. The sums are exact:
// 64-bit integers hold 255 times any number of pixels a picture can have.
TRegionLevels RegionLevels(const TRaster& raster, const TPixelRect& rect);

// sum / count rounded to nearest with ties to even, in integer arithmetic; count > 0, sum >= 0.
std::int64_t RoundedQuotient(std::int64_t sum, std::int64_t count);

}  // namespace detint
