// Robust detection of the white and black points from the means of small areas.
#include "removal/robust_points.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <system_error>
#include <thread>

namespace detint::removal {

namespace {

constexpr int kCellsPerArea = 4;
constexpr int kShortSidePerCell = 200;
// Pictures from this many pixels are summed on several cores.
constexpr std::int64_t kSplitPixels = std::int64_t{1} << 20;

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
  // An input of 1 gives x = 1024; k is held at 1023 so that the entry after it still exists, and f
  // = 1 then reads the last entry alone. The clamp keeps the index in the table for values that
  // rounding puts just outside 0..1.
  double operator()(double v) const {
    const double x = std::clamp(v, 0.0, 1.0) * kSteps;
    const int k = std::min(static_cast<int>(x), kSteps - 1);
    const double f = x - k;
    return light_[static_cast<std::size_t>(k)] * (1 - f) + light_[static_cast<std::size_t>(k) + 1] * f;
  }

 private:
  std::array<double, kSteps + 1> light_{};
};

// Ties go away from zero whatever the rounding mode: 100.5 becomes 101.
std::int32_t RoundedSample(long double v) { return static_cast<std::int32_t>(std::llround(v)); }

}  // namespace

TRobustGrid RobustGrid(int width, int height) {
  const int shortSide = std::min(width, height);
  // A short side of 3000 gives cells of 15 pixels and areas of 60. One of 100 gives 0.5, rounded
  // to 1 and raised to 2, so the area is never less than 8 pixels and the cell, which others
  // divide by, never 0.
  const int cell = std::max(2, static_cast<int>(std::lround(static_cast<double>(shortSide) / kShortSidePerCell)));
  return {cell, cell * kCellsPerArea};
}

TCellSums::TCellSums(int width, int height, int maxLevel)
    : width_(width), height_(height), maxLevel_(maxLevel), grid_(RobustGrid(width, height)) {
  // Whole cells only: 1003 pixels in cells of 5 give 200 columns and leave 3 pixels over. A side
  // shorter than a cell gives 0 columns or rows and an empty cells_.
  columns_ = width_ / grid_.cell;
  rows_ = height_ / grid_.cell;
  cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), {});
}

namespace {

// Adds n pixels of interleaved samples to a cell's red, green and blue sums and its count. Every
// pixel is summed, and the rare clipped one taken out again: the test of the three samples against
// 0 and full scale is one comparison of the lowest and one of the highest.
template <typename Sample>
const Sample* AddPixels(const Sample* row, int n, int bands, bool grey, unsigned full,
                        std::array<std::uint64_t, 4>& cell) {
  // A grey pixel's one sample is read three times, so nothing past it is touched, be it alpha or
  // the next pixel.
  const int second = grey ? 0 : 1, third = grey ? 0 : 2;
  std::uint64_t r = 0, g = 0, b = 0, clipped = 0;
  for (int i = 0; i < n; ++i, row += bands) {
    const unsigned s0 = row[0], s1 = row[second], s2 = row[third];
    r += s0;
    g += s1;
    b += s2;
    const unsigned low = std::min(s0, std::min(s1, s2)), high = std::max(s0, std::max(s1, s2));
    // With full = 255 the pixel (0, 120, 130) leaves the sums as they were and is missing from the
    // count, so sum / count stays the mean of the unclipped pixels.
    if (low == 0 || high == full) [[unlikely]] {
      r -= s0;
      g -= s1;
      b -= s2;
      ++clipped;
    }
  }
  // The sums are gathered in locals and reach the cell once per run of pixels. The returned
  // pointer stands n x bands samples further on, where the caller's next cell starts.
  cell[0] += r;
  cell[1] += g;
  cell[2] += b;
  cell[3] += static_cast<std::uint64_t>(n) - clipped;
  return row;
}

}  // namespace

template <typename Sample>
void TCellSums::AddSamples(int j, const Sample* row, int bands, bool grey) {
  const int y = j / grid_.cell;
  // The rows below the last whole cell have no entry in cells_, so they must be dropped before the
  // index is formed.
  if (y >= rows_) return;
  std::array<std::uint64_t, 4>* cell = &cells_[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_)];
  const unsigned full = static_cast<unsigned>(maxLevel_);
  for (int x = 0; x < columns_; ++x, ++cell) row = AddPixels(row, grid_.cell, bands, grey, full, *cell);
}

// A rectangle's cells are summed apart first, then added to the picture's, so that threads adding
// rectangles that share a cell wait only for each other's few adds.
template <typename Sample>
void TCellSums::AddRect(int left, int top, int width, int height, const Sample* samples, std::size_t stride, int bands,
                        bool grey) {
  const int cell = grid_.cell;
  // The last W mod cell columns and H mod cell rows lie in no cell.
  const int right = std::min(left + width, columns_ * cell), bottom = std::min(top + height, rows_ * cell);
  // A rectangle wholly in the leftover strip, or an empty one, adds nothing; past this test the
  // cell ranges below hold at least one cell.
  if (left >= right || top >= bottom) return;
  // The cells touched are x0 .. x1 - 1 and y0 .. y1 - 1. For columns 7 to 22 and cells of 5, x0 =
  // 1 and x1 = 22 / 5 + 1 = 5: cell 1 gets pixels 7 to 9, cell 4 pixels 20 to 22.
  const int x0 = left / cell, x1 = (right - 1) / cell + 1, y0 = top / cell, y1 = (bottom - 1) / cell + 1;
  const std::size_t across = static_cast<std::size_t>(x1 - x0);
  std::vector<std::array<std::uint64_t, 4>> own(across * static_cast<std::size_t>(y1 - y0));
  const unsigned full = static_cast<unsigned>(maxLevel_);
  for (int j = top; j < bottom; ++j) {
    // The stride counts bytes, so the step is taken on a byte pointer, whatever the sample type.
    // Rows are counted from the rectangle's uncut top, which is where samples points.
    const auto* row = reinterpret_cast<const Sample*>(reinterpret_cast<const unsigned char*>(samples) +
                                                      static_cast<std::size_t>(j - top) * stride);
    std::array<std::uint64_t, 4>* into = &own[static_cast<std::size_t>(j / cell - y0) * across];
    for (int i = left; i < right;) {
      // The first and last steps may cover part of a cell only; the rest of that cell comes from
      // neighbouring rectangles.
      const int x = i / cell, end = std::min(right, (x + 1) * cell);
      row = AddPixels(row, end - i, bands, grey, full, into[x - x0]);
      i = end;
    }
  }
  for (int y = y0; y < y1; ++y) {
    const std::array<std::uint64_t, 4>* from = &own[static_cast<std::size_t>(y - y0) * across];
    std::array<std::uint64_t, 4>* to =
        &cells_[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x0)];
    for (std::size_t x = 0; x < across; ++x) {
      // Each number is added atomically, as another thread may be adding to the same cell. Relaxed
      // order is enough for sums that don't depend on each other, but Cell reads them plainly, so
      // all adding must have ended before the areas are chosen.
      for (int k = 0; k < 4; ++k)
        std::atomic_ref<std::uint64_t>(to[x][k]).fetch_add(from[x][k], std::memory_order_relaxed);
    }
  }
}

// The template bodies are in this file alone, so these lines are what other files link against. A
// further sample type needs its own pair.
template void TCellSums::AddSamples(int, const std::uint8_t*, int, bool);
template void TCellSums::AddSamples(int, const std::uint16_t*, int, bool);
template void TCellSums::AddRect(int, int, int, int, const std::uint8_t*, std::size_t, int, bool);
template void TCellSums::AddRect(int, int, int, int, const std::uint16_t*, std::size_t, int, bool);

// Summed-area tables give the sums of every 4 x 4 block of cells at a fixed cost, and one scan
// keeps the lightest and darkest under both rules for clipping. It needs finished sums, as it
// reads each cell once.
TRobustAreas ChooseAreas(const TCellSums& sums) {
  const TRobustGrid grid = sums.Grid();
  if (sums.Width() < grid.area || sums.Height() < grid.area) {
    throw ERobustDetection(Tr("the picture is %1 x %2 pixels, smaller than the %3 x %3 area robust detection averages",
                              sums.Width(), sums.Height(), grid.area));
  }
  // Sums over the cells above and to the left of each corner, so that an area's sums are four reads.
  const int columns = sums.Columns(), rows = sums.Rows();
  const std::size_t stride = static_cast<std::size_t>(columns) + 1;
  // One more row and column than there are cells: row 0 and column 0 stay zero, so areas at the
  // top and left edges need no case of their own.
  std::vector<std::array<std::uint64_t, 4>> corner(stride * (static_cast<std::size_t>(rows) + 1));
  for (int y = 0; y < rows; ++y) {
    std::array<std::uint64_t, 4> line{};
    for (int x = 0; x < columns; ++x) {
      const auto& cell = sums.Cell(x, y);
      // line holds the sums of this row up to x; with the corner above, it makes the sums of the
      // whole rectangle from the top left.
      for (int k = 0; k < 4; ++k) line[k] += cell[k];
      const auto& above = corner[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) + 1];
      auto& here = corner[(static_cast<std::size_t>(y) + 1) * stride + static_cast<std::size_t>(x) + 1];
      for (int k = 0; k < 4; ++k) here[k] = above[k] + line[k];
    }
  }
  // Built at the first call and shared by later ones.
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
      // The part above and the part to the left are taken off, and their overlap, taken off twice,
      // is put back. The unsigned values may wrap below zero on the way, but the last addition
      // brings them back to the exact sum.
      for (int k = 0; k < 4; ++k)
        s[k] = bottom[x + kCellsPerArea][k] - bottom[x][k] - top[x + kCellsPerArea][k] + top[x][k];
      const std::uint64_t n = s[3];
      // For an area of 8 x 8, 32 unclipped pixels are enough and 31 are not. This also keeps n
      // above 0 for the division that follows.
      if (2 * n < pixels) continue;
      // Turns a sum into a mean as a share of full scale: 64 pixels summing to 6400 at full scale
      // 255 give 100 / 255, about 0.392.
      const double scale = 1.0 / (static_cast<double>(n) * full);
      const double Y = 0.2126 * light(static_cast<double>(s[0]) * scale) +
                       0.7152 * light(static_cast<double>(s[1]) * scale) +
                       0.0722 * light(static_cast<double>(s[2]) * scale);
      // An area without clipped pixels competes in both entries, any other only in the second, so
      // one scan serves both rules.
      for (TBest& b : n == pixels ? std::span<TBest>(best) : std::span<TBest>(best).subspan(1)) {
        // The strict comparisons leave the earlier area in place on a tie. found is set only after
        // both tests, so the first area becomes both the lightest and the darkest.
        if (!b.found || Y > b.high) b.high = Y, b.whiteX = x, b.whiteY = y;
        if (!b.found || Y < b.low) b.low = Y, b.blackX = x, b.blackY = y;
        b.found = true;
      }
    }
  }
  const bool clipped = !best[0].found;
  const TBest& chosen = best[clipped ? 1 : 0];
  if (!chosen.found) {
    throw ERobustDetection(
        Tr("no %1 x %1 area of the picture has half its pixels unclipped (0 or full scale in a channel)", grid.area));
  }
  const auto rect = [&](int x, int y) { return TPixelRect{x * grid.cell, y * grid.cell, grid.area, grid.area}; };
  return {rect(chosen.whiteX, chosen.whiteY), rect(chosen.blackX, chosen.blackY), clipped};
}

void SumCellRows(TCellSums& sums, const std::function<void(int first, int last)>& add) {
  if (sums.Columns() == 0 || sums.Rows() == 0) return;
  // hardware_concurrency may return 0 when the number is unknown; like 1, that leads to a single
  // run below.
  static const int kCores = static_cast<int>(std::min(std::thread::hardware_concurrency(), 8u));
  const std::int64_t pixels = std::int64_t{sums.Width()} * sums.Height();
  const int runs = pixels < kSplitPixels || kCores < 2 ? 1 : std::min(kCores, sums.Rows());
  // Rounded up so that the runs cover all rows, which can leave the last ones empty: 10 rows in 8
  // runs give 2 a run, runs 0 to 4 take them all and runs 5 to 7 get first = last = 10. add must
  // therefore accept an empty range.
  const int perRun = (sums.Rows() + runs - 1) / std::max(runs, 1);
  const auto run = [&](int k) { add(std::min(k * perRun, sums.Rows()), std::min((k + 1) * perRun, sums.Rows())); };
  std::vector<std::thread> threads;
  try {
    // Run 0 is kept for the calling thread. The threads use sums and add through references into
    // this frame, so they have to be joined before it ends.
    for (int k = 1; k < runs; ++k) threads.emplace_back(run, k);
  } catch (const std::system_error&) {
    // No more threads to be had: the runs left are added on this one.
  }
  // The threads started hold runs 1 to threads.size(), so the first run without one is the next
  // number. When all were started this loop does nothing.
  for (int k = static_cast<int>(threads.size()) + 1; k < runs; ++k) run(k);
  run(0);
  for (std::thread& thread : threads) thread.join();
}

namespace {

// Adds the rows of the cell rows first .. last - 1 of the picture into sums.
void AddCellRows(const TColourRows& rows, TCellSums& sums, int first, int last) {
  const int cell = sums.Grid().cell;
  // Each call has a buffer of its own, since calls run side by side on several threads. It holds
  // whole cells only, so the leftover columns are not asked for.
  std::vector<std::uint16_t> row(static_cast<std::size_t>(sums.Columns()) * static_cast<std::size_t>(cell) * 3);
  for (int j = first * cell; j < last * cell; ++j) {
    rows.Read(j, 0, sums.Columns() * cell, row.data());
    sums.AddRow(j, row.data());
  }
}

}  // namespace

// Both forms of RobustPoints end here, so a picture held whole and one read in passes fill the
// result alike.
TRobustPoints PointsOfAreas(const TRobustAreas& areas, int maxLevel, const TRobustMean& white,
                            const TRobustMean& black) {
  TRobustPoints points;
  points.maxLevel = maxLevel;
  points.whiteArea = areas.white;
  points.blackArea = areas.black;
  points.clipped = areas.clipped;
  points.white = white.mean;
  points.black = black.mean;
  points.whiteLeftOut = white.leftOut;
  points.blackLeftOut = black.leftOut;
  return points;
}

TRobustPoints RobustPoints(const formats::TPicture& picture) {
  const TColourRows rows(picture);
  TCellSums sums(rows.Width(), rows.Height(), rows.MaxLevel());
  // The runs cover separate cell rows and so write to separate cells, which is why AddRow can do
  // without atomic adds here.
  SumCellRows(sums, [&](int first, int last) { AddCellRows(rows, sums, first, last); });
  const TRobustAreas areas = ChooseAreas(sums);
  return PointsOfAreas(areas, rows.MaxLevel(), RobustMean(rows, areas.white), RobustMean(rows, areas.black));
}

namespace {

// Red, green and blue of a row as the passes give it, as TColourRows reads a picture held whole.
void RowColours(const formats::TPictureHeader& header, const void* row, std::uint16_t* rgb) {
  const int bands = header.bands;
  const bool grey = header.grey;
  const auto read = [&](const auto* s) {
    for (int i = 0; i < header.width; ++i, s += bands, rgb += 3) {
      rgb[0] = s[0];
      rgb[1] = grey ? s[0] : s[1];
      rgb[2] = grey ? s[0] : s[2];
    }
  };
  // The row comes untyped; the header's depth alone decides how it is read. 8-bit samples are
  // widened without scaling, so 200 stays 200.
  if (header.bits == 16)
    read(static_cast<const std::uint16_t*>(row));
  else
    read(static_cast<const std::uint8_t*>(row));
}

// A picture of the rows of rect, on the depth of the passes' picture.
formats::TPicture AreaPicture(const TPixelRect& rect, int bits, std::vector<std::uint16_t> rgb) {
  if (bits == 16) return formats::TSampleRaster::FromSamples16(rect.width, rect.height, 3, std::move(rgb));
  // The values were read from 8-bit samples by RowColours, so narrowing them back loses nothing.
  return formats::TSampleRaster::FromSamples(rect.width, rect.height, 3,
                                             std::vector<std::uint8_t>(rgb.begin(), rgb.end()));
}

}  // namespace

// The areas are known only once the whole picture is summed, so their pixels need a further pass.
// Only the rows of the two areas are kept from it, as two small pictures for RobustMean.
TRobustPoints RobustPoints(formats::TPasses& passes) {
  const formats::TPictureHeader& header = passes.Header();
  const int maxLevel = header.bits == 16 ? 65535 : 255;
  TCellSums sums(header.width, header.height, maxLevel);
  std::vector<std::uint16_t> rgb(static_cast<std::size_t>(header.width) * 3);
  // A picture without a whole cell skips the summing pass; ChooseAreas then refuses it by its
  // size.
  if (sums.Columns() > 0 && sums.Rows() > 0) {
    // Summed on libvips' threads as they decode the picture; in order should they make some
    // pixels twice.
    const bool once = passes.VisitRects([&](const formats::TSampleRect& r) {
      if (header.bits == 16)
        sums.AddRect(r.left, r.top, r.width, r.height, static_cast<const std::uint16_t*>(r.samples), r.stride,
                     header.bands, header.grey);
      else
        sums.AddRect(r.left, r.top, r.width, r.height, static_cast<const std::uint8_t*>(r.samples), r.stride,
                     header.bands, header.grey);
    });
    if (!once) {
      // The sums may hold some pixels twice and can't be mended, so they are started again from
      // zero before the rows are added.
      sums = TCellSums(header.width, header.height, maxLevel);
      passes.VisitRows([&](int j, const void* row) {
        if (header.bits == 16)
          sums.AddSamples(j, static_cast<const std::uint16_t*>(row), header.bands, header.grey);
        else
          sums.AddSamples(j, static_cast<const std::uint8_t*>(row), header.bands, header.grey);
      });
    }
  }
  const TRobustAreas areas = ChooseAreas(sums);
  std::array<std::vector<std::uint16_t>, 2> inside;
  const std::array<TPixelRect, 2> rects{areas.white, areas.black};
  passes.VisitRows([&](int j, const void* row) {
    bool wanted = false;
    for (const TPixelRect& r : rects) wanted = wanted || (j >= r.top && j < r.top + r.height);
    // Rows outside both areas are passed over before any conversion.
    if (!wanted) return;
    RowColours(header, row, rgb.data());
    // The areas may share rows, or be the same one in a flat picture, so a row is offered to both.
    // Appending builds each area from its top row down, which relies on the rows arriving in that
    // order.
    for (std::size_t k = 0; k < 2; ++k) {
      const TPixelRect& r = rects[k];
      if (j < r.top || j >= r.top + r.height) continue;
      inside[k].insert(inside[k].end(), rgb.begin() + std::ptrdiff_t(r.left) * 3,
                       rgb.begin() + std::ptrdiff_t(r.left + r.width) * 3);
    }
  });
  // The small picture holds nothing but the area, so its rectangle starts at 0, 0 and not at the
  // area's place in the full picture.
  const TRobustMean white = RobustMean(AreaPicture(areas.white, header.bits, std::move(inside[0])),
                                       {0, 0, areas.white.width, areas.white.height});
  const TRobustMean black = RobustMean(AreaPicture(areas.black, header.bits, std::move(inside[1])),
                                       {0, 0, areas.black.width, areas.black.height});
  return PointsOfAreas(areas, maxLevel, white, black);
}

TPoints FinePoints(const TRobustPoints& p) {
  // Scaling comes before rounding, so the fraction of an 8-bit mean survives: 100.25 gives
  // 25764.25 and so 25764, where rounding first would give 25700.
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
