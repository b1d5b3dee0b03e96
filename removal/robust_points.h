// Robust detection: the white and black points as the colours of the lightest and darkest small
// areas of a picture, so that JPEG ringing, noise, dust and single hot pixels do not move them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/exception.h"
#include "colour/raster.h"
#include "colour/region_levels.h"
#include "formats/passes.h"
#include "formats/picture.h"
#include "removal/colour_rows.h"
#include "removal/robust_mean.h"

namespace detint::removal {

// A picture robust detection cannot take: smaller than its area, or without an area of which at
// least half the pixels are unclipped.
class ERobustDetection : public Exception {
 public:
  using Exception::Exception;
};

// The areas are squares of 4 x 4 cells, a cell being max(2, round(min(W, H) / 200)) pixels on a
// side: an area of about a fiftieth of the picture's short side, and at least 8 x 8 pixels, so that
// it holds a JPEG block's ringing whole and averages noise over 64 pixels or more, while a grey card
// photographed at a tenth of the short side or more holds it several times over. Areas lie on the
// cell grid, a quarter of their side apart, so a card of 1.25 x their side always holds one whole
// (the last W mod cell columns and H mod cell rows lie in no area).
struct TRobustGrid {
  int cell = 0;  // pixels
  int area = 0;  // pixels, 4 x cell
};
TRobustGrid RobustGrid(int width, int height);

// Per cell of the grid, the sums of the unclipped pixels' samples and their count, added row by
// row in any order: what the choice of the areas needs, whether the picture is held whole or read
// a few rows at a time. A pixel is clipped when one of its channels is 0 or full scale.
class TCellSums {
 public:
  TCellSums(int width, int height, int maxLevel);

  // Adds row j of the picture: 3 x width samples, red first.
  void AddRow(int j, const std::uint16_t* rgb) { AddSamples(j, rgb, 3, false); }
  // The same from a row of interleaved samples, bands per pixel, red first or a grey sample that
  // counts for all three; alpha after them is left out.
  template <typename Sample>
  void AddSamples(int j, const Sample* row, int bands, bool grey);
  // The same from a rectangle of the picture (samples as AddSamples takes them, rows stride bytes
  // apart), of any place and size. Rectangles may be added from several threads at once, each
  // adding its cells in one step, but not at the same time as rows.
  template <typename Sample>
  void AddRect(int left, int top, int width, int height, const Sample* samples, std::size_t stride, int bands,
               bool grey);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int MaxLevel() const { return maxLevel_; }
  const TRobustGrid& Grid() const { return grid_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // Cell (x, y): red, green and blue sums, then the count.
  const std::array<std::uint64_t, 4>& Cell(int x, int y) const {
    return cells_[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x)];
  }

 private:
  int width_, height_, maxLevel_;
  TRobustGrid grid_;
  int columns_, rows_;
  std::vector<std::array<std::uint64_t, 4>> cells_;
};

// The two areas: the white one of the highest luminance, the black one of the lowest, each by the
// luminance in linear light (sRGB curve, Rec. 709 weights) of the mean of its unclipped pixels. The
// three channels are taken together, as a white card is light in all three at once: a channel's
// own highest area is often a saturated colour of the scene, not the card. Areas holding no clipped
// pixel are chosen where the picture has one; only where it has none, the areas of which at least
// half the pixels are unclipped (clipped then says so). Of equal areas the first, rows from the top
// and each row from the left: a flat picture gives both at its top left.
struct TRobustAreas {
  TPixelRect white, black;
  bool clipped = false;
};
// Throws ERobustDetection for a picture smaller than the area (RobustGrid) or without an area at
// least half unclipped.
TRobustAreas ChooseAreas(const TCellSums& sums);

// Sums the cell rows of a picture held whole: add(first, last) adds the rows of the cell rows first
// .. last - 1 into sums. From a megapixel the cell rows are split into one run a core (up to 8),
// each on a thread of its own, the runs adding into cells of their own; a run whose thread cannot
// be started is added on this one.
void SumCellRows(TCellSums& sums, const std::function<void(int first, int last)>& add);

struct TRobustPoints {
  std::array<long double, 3> white{}, black{};  // on the picture's scale (levels, or 16-bit samples)
  TPixelRect whiteArea, blackArea;
  double whiteLeftOut = 0, blackLeftOut = 0;  // share of each area's pixels RobustMean left out
  bool clipped = false;                       // as TRobustAreas
  int maxLevel = 255;
};

// The points of the chosen areas, of a picture of this full scale, from the means of the two areas.
TRobustPoints PointsOfAreas(const TRobustAreas& areas, int maxLevel, const TRobustMean& white,
                            const TRobustMean& black);

// The areas of a picture held whole, and their colours as RobustMean gives them. A grey picture's
// channel counts for all three. Throws ERobustDetection as ChooseAreas.
TRobustPoints RobustPoints(const formats::TPicture& picture);

// The same of a picture read in passes over its file, never held by us: one pass sums the cells,
// a second reads the two areas' rows, and their means are those of the picture read whole.
TRobustPoints RobustPoints(formats::TPasses& passes);

// The points on the 16-bit sample scale whatever the picture's depth, for EstimateFine: a mean m
// of levels is the sample 257 x m, rounded, and a mean of samples m rounded.
TPoints FinePoints(const TRobustPoints& points);
// The points rounded on the picture's own scale, as fields and typed points hold them.
TPoints RoundedPoints(const TRobustPoints& points);

}  // namespace detint::removal
