// The levels of a rectangle of a picture, summed exactly and rounded without floating point.
#include "colour/region_levels.h"

#include <algorithm>

namespace detint {

TPixelRect SpannedRect(int i0, int j0, int i1, int j1, int width, int height) {
  // 64-bit bounds: a corner far outside the picture must not overflow the width.
  const std::int64_t left = std::max<std::int64_t>(std::min(i0, i1), 0);
  const std::int64_t top = std::max<std::int64_t>(std::min(j0, j1), 0);
  const std::int64_t right = std::min<std::int64_t>(std::max(i0, i1), std::int64_t{width} - 1);
  const std::int64_t bottom = std::min<std::int64_t>(std::max(j0, j1), std::int64_t{height} - 1);
  if (left > right || top > bottom) return {};
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left + 1),
          static_cast<int>(bottom - top + 1)};
}

std::int64_t RoundedQuotient(std::int64_t sum, std::int64_t count) {
  const std::int64_t quotient = sum / count;
  const std::int64_t remainder = sum % count;
  // Compare twice the remainder with the divisor without overflow: remainder < count.
  const std::int64_t rest = count - remainder;
  if (remainder > rest || (remainder == rest && quotient % 2 != 0)) return quotient + 1;
  return quotient;
}

int TRegionLevels::Mean(int channel) const {
  if (count == 0) return 0;
  return static_cast<int>(RoundedQuotient(sum[static_cast<std::size_t>(channel)], count * perLevel));
}

int TRegionLevels::MeanSample(int channel) const {
  if (count == 0) return 0;
  return static_cast<int>(RoundedQuotient(sum[static_cast<std::size_t>(channel)], count));
}

TRegionLevels RegionLevels(const TRaster& raster, const TPixelRect& rect) {
  TRegionLevels levels;
  if (rect.Empty()) return levels;
  for (int i = rect.left; i < rect.left + rect.width; ++i) {
    for (int j = rect.top; j < rect.top + rect.height; ++j) {
      const TColor c = raster.Pixel(i, j);
      const int channel[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
      for (std::size_t k = 0; k < 3; ++k) {
        levels.sum[k] += channel[k];
        levels.lowest[k] = std::min(levels.lowest[k], channel[k]);
        levels.highest[k] = std::max(levels.highest[k], channel[k]);
      }
    }
  }
  levels.count = std::int64_t{rect.width} * rect.height;
  return levels;
}

}  // namespace detint
