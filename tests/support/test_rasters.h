// Rasters and helpers shared by the colour tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "colour/level_table.h"
#include "colour/raster.h"
#include "memory_raster.h"

namespace detint::testing {

// A raster that has only Pixel and SetPixel, so the removals and the detection run through
// TRaster's pixel-by-pixel scans.
class TPixelRaster : public TRaster {
 public:
  TPixelRaster(int width, int height, TColor fill = 0)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  TColor Pixel(int i, int j) const override { return pixels_.at(Index(i, j)); }
  void SetPixel(int i, int j, TColor color) override { pixels_.at(Index(i, j)) = color; }

 private:
  std::size_t Index(int i, int j) const {
    if (i < 0 || i >= width_ || j < 0 || j >= height_) throw std::out_of_range("pixel outside the picture");
    return static_cast<std::size_t>(j) * width_ + i;
  }
  int width_, height_;
  std::vector<TColor> pixels_;
};

// Every pixel of a raster, column-major.
inline std::vector<TColor> PixelsOf(const TRaster& r) {
  std::vector<TColor> out;
  for (int i = 0; i < r.Width(); ++i) {
    for (int j = 0; j < r.Height(); ++j) out.push_back(r.Pixel(i, j));
  }
  return out;
}

// Runs an operation and tells which floating-point error it raised.
template <class F>
TFault FaultOf(F&& f) {
  return CaptureFault(std::forward<F>(f));
}

// The window's default display parameters.
constexpr TDisplayParams kDisplay{2.02334, 2.126775, 1.970057, 61.3, 147.26, 11.52};

// The default display with one change made by `change`.
template <class Change>
TDisplayParams DisplayWith(Change change) {
  TDisplayParams p = kDisplay;
  change(p);
  return p;
}

// A pixel and what a removal must make of it.
struct PixelCase {
  TColor in, out;
};

// Runs the shipped removal and the per-pixel reference over a one-column picture of the inputs;
// both must give every expected output.
template <class Shipped, class Literal>
void ExpectBothRemovals(const std::vector<PixelCase>& pixels, Shipped shipped, Literal literal) {
  const int n = static_cast<int>(pixels.size());
  TMemoryRaster src(1, n);
  for (int j = 0; j < n; ++j) src.SetPixel(0, j, pixels[j].in);
  TMemoryRaster viaTables(1, n), perPixel(1, n);
  shipped(src, viaTables);
  literal(src, perPixel);
  for (int j = 0; j < n; ++j) {
    SCOPED_TRACE(::testing::Message() << "pixel " << std::hex << pixels[j].in);
    EXPECT_EQ(viaTables.Pixel(0, j), pixels[j].out);
    EXPECT_EQ(perPixel.Pixel(0, j), pixels[j].out);
  }
}

inline const char* NameOf(TFault f) {
  switch (f) {
    case TFault::None:
      return "none";
    case TFault::InvalidOp:
      return "EInvalidOp";
    case TFault::ZeroDivide:
      return "EZeroDivide";
    case TFault::Overflow:
      return "EOverflow";
  }
  return "?";
}

}  // namespace detint::testing

namespace detint {
// Lets GoogleTest print fault kinds by name.
inline void PrintTo(TFault f, std::ostream* os) { *os << testing::NameOf(f); }
inline void PrintTo(const TPoints& p, std::ostream* os) {
  *os << "white (" << p.BR << ", " << p.BG << ", " << p.BB << ") black (" << p.DR << ", " << p.DG << ", " << p.DB
      << ")";
}
}  // namespace detint
