// Robust detection of the white and black points from the means of small areas.
#include "removal/robust_points.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

namespace detint::removal {

namespace {

constexpr int kCellsPerArea = 4;
constexpr int kShortSidePerCell = 200;

// The sRGB curve's light of an encoded value 0..1, by linear interpolation in a table: only the
// order of the areas depends on it, and the table keeps that order (the curve rises).
class TLightTable {
 public:
  static constexpr int kSteps = 1024;
  TLightTable() {
    for (int k = 0; k <= kSteps; ++k) {
      const double v = static_cast<double>(k) / kSteps;
      light_[static_cast<std::size_t>(k)] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
  }
  double operator()(double v) const {
    const double x = std::clamp(v, 0.0, 1.0) * kSteps;
    const int k = std::min(static_cast<int>(x), kSteps - 1);
    const double f = x - k;
    return light_[static_cast<std::size_t>(k)] * (1 - f) + light_[static_cast<std::size_t>(k) + 1] * f;
  }

 private:
  std::array<double, kSteps + 1> light_{};
};

std::int32_t RoundedSample(long double v) { return static_cast<std::int32_t>(std::llround(v)); }

}  // namespace

TRobustGrid RobustGrid(int width, int height) {
  const int shortSide = std::min(width, height);
  const int cell = std::max(2, static_cast<int>(std::lround(static_cast<double>(shortSide) / kShortSidePerCell)));
  return {cell, cell * kCellsPerArea};
}

TCellSums::TCellSums(int width, int height, int maxLevel)
    : width_(width), height_(height), maxLevel_(maxLevel), grid_(RobustGrid(width, height)) {
  columns_ = width_ / grid_.cell;
  rows_ = height_ / grid_.cell;
  cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), {});
}

void TCellSums::AddRow(int j, const std::uint16_t* rgb) {
  const int y = j / grid_.cell;
  if (y >= rows_) return;
  std::array<std::uint64_t, 4>* cell = &cells_[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_)];
  const int full = maxLevel_;
  for (int x = 0; x < columns_; ++x, ++cell) {
    std::uint64_t r = 0, g = 0, b = 0, n = 0;
    for (int i = 0; i < grid_.cell; ++i, rgb += 3) {
      const unsigned s0 = rgb[0], s1 = rgb[1], s2 = rgb[2];
      const bool clipped =
          s0 == 0 || s1 == 0 || s2 == 0 || s0 == unsigned(full) || s1 == unsigned(full) || s2 == unsigned(full);
      const std::uint64_t keep = clipped ? 0 : 1;
      r += s0 * keep;
      g += s1 * keep;
      b += s2 * keep;
      n += keep;
    }
    (*cell)[0] += r;
    (*cell)[1] += g;
    (*cell)[2] += b;
    (*cell)[3] += n;
  }
}

TRobustAreas ChooseAreas(const TCellSums& sums) {
  const TRobustGrid grid = sums.Grid();
  if (sums.Width() < grid.area || sums.Height() < grid.area) {
    throw ERobustDetection("the picture is " + std::to_string(sums.Width()) + " x " + std::to_string(sums.Height()) +
                           " pixels, smaller than the " + std::to_string(grid.area) + " x " +
                           std::to_string(grid.area) + " area robust detection averages");
  }
  // Sums over the cells above and to the left of each corner, so that an area's sums are four reads.
  const int columns = sums.Columns(), rows = sums.Rows();
  const std::size_t stride = static_cast<std::size_t>(columns) + 1;
  std::vector<std::array<std::uint64_t, 4>> corner(stride * (static_cast<std::size_t>(rows) + 1));
  for (int y = 0; y < rows; ++y) {
    std::array<std::uint64_t, 4> line{};
    for (int x = 0; x < columns; ++x) {
      const auto& cell = sums.Cell(x, y);
      for (int k = 0; k < 4; ++k) line[k] += cell[k];
      const auto& above = corner[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) + 1];
      auto& here = corner[(static_cast<std::size_t>(y) + 1) * stride + static_cast<std::size_t>(x) + 1];
      for (int k = 0; k < 4; ++k) here[k] = above[k] + line[k];
    }
  }
  static const TLightTable light;
  const std::uint64_t pixels = static_cast<std::uint64_t>(grid.area) * static_cast<std::uint64_t>(grid.area);
  const double full = sums.MaxLevel();
  // [0]: areas without a clipped pixel; [1]: areas at least half unclipped.
  struct TBest {
    bool found = false;
    double high = 0, low = 0;
    int whiteX = 0, whiteY = 0, blackX = 0, blackY = 0;
  };
  std::array<TBest, 2> best;
  for (int y = 0; y + kCellsPerArea <= rows; ++y) {
    const auto* top = &corner[static_cast<std::size_t>(y) * stride];
    const auto* bottom = &corner[static_cast<std::size_t>(y + kCellsPerArea) * stride];
    for (int x = 0; x + kCellsPerArea <= columns; ++x) {
      std::array<std::uint64_t, 4> s;
      for (int k = 0; k < 4; ++k)
        s[k] = bottom[x + kCellsPerArea][k] - bottom[x][k] - top[x + kCellsPerArea][k] + top[x][k];
      const std::uint64_t n = s[3];
      if (2 * n < pixels) continue;
      const double scale = 1.0 / (static_cast<double>(n) * full);
      const double Y = 0.2126 * light(static_cast<double>(s[0]) * scale) +
                       0.7152 * light(static_cast<double>(s[1]) * scale) +
                       0.0722 * light(static_cast<double>(s[2]) * scale);
      for (TBest& b : n == pixels ? std::span<TBest>(best) : std::span<TBest>(best).subspan(1)) {
        if (!b.found || Y > b.high) b.high = Y, b.whiteX = x, b.whiteY = y;
        if (!b.found || Y < b.low) b.low = Y, b.blackX = x, b.blackY = y;
        b.found = true;
      }
    }
  }
  const bool clipped = !best[0].found;
  const TBest& chosen = best[clipped ? 1 : 0];
  if (!chosen.found) {
    throw ERobustDetection("no " + std::to_string(grid.area) + " x " + std::to_string(grid.area) +
                           " area of the picture has half its pixels unclipped (0 or full scale in a channel)");
  }
  const auto rect = [&](int x, int y) { return TPixelRect{x * grid.cell, y * grid.cell, grid.area, grid.area}; };
  return {rect(chosen.whiteX, chosen.whiteY), rect(chosen.blackX, chosen.blackY), clipped};
}

TRobustPoints RobustPoints(const formats::TPicture& picture) {
  const TColourRows rows(picture);
  TCellSums sums(rows.Width(), rows.Height(), rows.MaxLevel());
  if (sums.Columns() > 0) {
    std::vector<std::uint16_t> row(static_cast<std::size_t>(sums.Columns()) * sums.Grid().cell * 3);
    const int used = sums.Rows() * sums.Grid().cell;
    for (int j = 0; j < used; ++j) {
      rows.Read(j, 0, sums.Columns() * sums.Grid().cell, row.data());
      sums.AddRow(j, row.data());
    }
  }
  const TRobustAreas areas = ChooseAreas(sums);
  TRobustPoints points;
  points.maxLevel = rows.MaxLevel();
  points.whiteArea = areas.white;
  points.blackArea = areas.black;
  points.clipped = areas.clipped;
  const TRobustMean white = RobustMean(rows, areas.white);
  const TRobustMean black = RobustMean(rows, areas.black);
  points.white = white.mean;
  points.black = black.mean;
  points.whiteLeftOut = white.leftOut;
  points.blackLeftOut = black.leftOut;
  return points;
}

TPoints FinePoints(const TRobustPoints& p) {
  const long double perSample = p.maxLevel == 65535 ? 1.0L : 257.0L;
  return {RoundedSample(p.white[0] * perSample), RoundedSample(p.white[1] * perSample),
          RoundedSample(p.white[2] * perSample), RoundedSample(p.black[0] * perSample),
          RoundedSample(p.black[1] * perSample), RoundedSample(p.black[2] * perSample)};
}

TPoints RoundedPoints(const TRobustPoints& p) {
  return {RoundedSample(p.white[0]), RoundedSample(p.white[1]), RoundedSample(p.white[2]),
          RoundedSample(p.black[0]), RoundedSample(p.black[1]), RoundedSample(p.black[2])};
}

}  // namespace detint::removal
