// White and black points that ignore a share of the brightest and darkest pixels of each channel.
#include "cli/clipped_points.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "colour/detect.h"

namespace detint::cli {

namespace {

// The level at which, counting from one end of the histogram, more than `skip` pixels are reached.
int LevelPast(const std::array<std::uint64_t, 256>& histogram, std::uint64_t skip, bool fromTop) {
  std::uint64_t seen = 0;
  for (int k = 0; k < 256; ++k) {
    const int level = fromTop ? 255 - k : k;
    seen += histogram[level];
    if (seen > skip) return level;
  }
  return fromTop ? 0 : 255;  // an empty picture: the start values of the detection
}

}  // namespace

TPoints ClippedPoints(const TRaster& picture, double percent) {
  if (percent == 0) return DetectPoints(picture);
  std::array<std::array<std::uint64_t, 256>, 3> histogram{};
  const int w = picture.Width();
  const int h = picture.Height();
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const TColor c = picture.Pixel(i, j);
      ++histogram[0][RedOf(c)];
      ++histogram[1][GreenOf(c)];
      ++histogram[2][BlueOf(c)];
    }
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  if (pixels == 0) return TPoints{};
  const auto skip = static_cast<std::uint64_t>(std::floor(percent / 100.0 * static_cast<double>(pixels)));
  TPoints p;
  p.BR = LevelPast(histogram[0], skip, true);
  p.BG = LevelPast(histogram[1], skip, true);
  p.BB = LevelPast(histogram[2], skip, true);
  p.DR = LevelPast(histogram[0], skip, false);
  p.DG = LevelPast(histogram[1], skip, false);
  p.DB = LevelPast(histogram[2], skip, false);
  return p;
}

}  // namespace detint::cli
