// White and black point detection, and the points past a share of the pixels.
#include "colour/detect.h"

#include <algorithm>
#include <cmath>

#include "colour/level_bounds.h"

namespace detint {

// The raster's own scan: pixel by pixel by default, in memory order where the rows are in memory.
// Maxima and minima do not depend on the order in which the pixels are visited.
TPoints DetectPoints(const TRaster& picture) { return picture.LevelBounds(); }

namespace {

// The level at which, counting from one end of the histogram, more than `skip` pixels are reached.
template <class Histogram>
int LevelPast(const Histogram& histogram, std::uint64_t skip, bool fromTop) {
  const int top = static_cast<int>(histogram.size()) - 1;
  std::uint64_t seen = 0;
  for (int k = 0; k <= top; ++k) {
    const int level = fromTop ? top - k : k;
    seen += histogram[level];
    if (seen > skip) return level;
  }
  return fromTop ? 0 : top;  // an empty picture: the start values of the detection
}

// The points of three channel histograms once skip pixels are set aside at each end.
template <class Histograms>
TPoints PointsPast(const Histograms& histograms, std::uint64_t skip) {
  return TPoints{LevelPast(histograms[0], skip, true),  LevelPast(histograms[1], skip, true),
                 LevelPast(histograms[2], skip, true),  LevelPast(histograms[0], skip, false),
                 LevelPast(histograms[1], skip, false), LevelPast(histograms[2], skip, false)};
}

std::uint64_t Skipped(double percent, std::uint64_t pixels) {
  return static_cast<std::uint64_t>(std::floor(percent / 100.0 * static_cast<double>(pixels)));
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
  return PointsPast(histogram, Skipped(percent, pixels));
}

TPoints ClippedSamplePoints16(const std::uint16_t* samples, std::size_t pixels, int bands, int colours,
                              double percent) {
  if (pixels == 0) return TPoints{};
  if (percent == 0) return SampleBounds(samples, pixels, bands, colours, TChannelOrder::Rgb);
  std::array<int, 3> high{0, 0, 0}, low{65535, 65535, 65535};
  std::vector<std::vector<std::uint64_t>> histogram(colours, std::vector<std::uint64_t>(65536, 0));
  const std::uint16_t* s = samples;
  for (std::size_t p = 0; p < pixels; ++p, s += bands) {
    for (int c = 0; c < colours; ++c) ++histogram[c][s[c]];
  }
  const std::uint64_t skip = Skipped(percent, pixels);
  for (int c = 0; c < colours; ++c) {
    high[c] = LevelPast(histogram[c], skip, true);
    low[c] = LevelPast(histogram[c], skip, false);
  }
  if (colours == 1) high[1] = high[2] = high[0], low[1] = low[2] = low[0];
  return TPoints{high[0], high[1], high[2], low[0], low[1], low[2]};
}

TPoints HistogramPoints(const std::array<std::vector<std::uint64_t>, 3>& histograms, double percent) {
  std::uint64_t pixels = 0;
  for (std::uint64_t n : histograms[0]) pixels += n;
  if (pixels == 0) return TPoints{};
  return PointsPast(histograms, percent == 0 ? 0 : Skipped(percent, pixels));
}

}  // namespace detint
