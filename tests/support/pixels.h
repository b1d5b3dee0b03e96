// Test rasters and pixel checks: a pixel-only raster, the asymmetric "F" picture, pixel comparison.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "colour/raster.h"

namespace detint::test {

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

// The 5 x 7 "F" of the fixtures: asymmetric both ways, so flips and swaps show.
inline bool InF(int i, int j) {
  static const char* kF[7] = {"     ", " XXX ", " X   ", " XX  ", " X   ", " X   ", "     "};
  return kF[j][i] == 'X';
}

inline void PaintF(TRaster& r, TColor ink, TColor paper) {
  for (int j = 0; j < 7; ++j) {
    for (int i = 0; i < 5; ++i) r.SetPixel(i, j, InF(i, j) ? ink : paper);
  }
}

// Fails (with the first differing pixel) unless both pictures have the same size and colours.
inline ::testing::AssertionResult SamePixels(const TRaster& a, const TRaster& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) {
    return ::testing::AssertionFailure() << "sizes " << a.Width() << "x" << a.Height() << " and " << b.Width() << "x"
                                         << b.Height();
  }
  for (int j = 0; j < a.Height(); ++j) {
    for (int i = 0; i < a.Width(); ++i) {
      if (a.Pixel(i, j) != b.Pixel(i, j)) {
        return ::testing::AssertionFailure()
               << "pixel (" << i << ", " << j << "): " << std::hex << a.Pixel(i, j) << " and " << b.Pixel(i, j);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace detint::test
