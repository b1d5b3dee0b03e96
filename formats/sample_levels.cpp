// The levels of a rectangle of a picture of 8 or 16 bits per sample.
#include "formats/sample_levels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "colour/sample_level.h"

namespace detint::formats {

// Gathers the sum, lowest and highest level of each channel over a rectangle, leaving 8-bit
// pictures to RegionLevels. The rectangle must lie inside the picture.
TRegionLevels SampleRegionLevels(const TSampleRaster& picture, const TPixelRect& rect) {
  if (picture.BitsPerSample() != 16) return RegionLevels(picture, rect);
  TRegionLevels levels;
  if (rect.Empty()) return levels;
  // 65535 / 255 = 257, so level 128 is sample 32896. Summing the samples themselves keeps the
  // precision that converting each to a level first would lose.
  levels.perLevel = 257;
  const std::size_t width = static_cast<std::size_t>(picture.Width());
  const std::size_t bands = static_cast<std::size_t>(picture.Bands());
  const bool grey = picture.Grey();
  for (int j = rect.top; j < rect.top + rect.height; ++j) {
    const std::uint16_t* s = picture.Samples16().data() +
                             (static_cast<std::size_t>(j) * width + static_cast<std::size_t>(rect.left)) * bands;
    for (int i = 0; i < rect.width; ++i, s += bands) {
      for (std::size_t k = 0; k < 3; ++k) {
        const int sample = s[grey ? 0 : k];
        levels.sum[k] += sample;
        levels.lowest[k] = std::min(levels.lowest[k], LevelOfSample16(sample));
        levels.highest[k] = std::max(levels.highest[k], LevelOfSample16(sample));
      }
    }
  }
  // Widened before multiplying, so a large rectangle does not overflow int.
  levels.count = std::int64_t{rect.width} * rect.height;
  return levels;
}

}  // namespace detint::formats
