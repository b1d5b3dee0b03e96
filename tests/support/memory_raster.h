// A 24-bit picture held in memory: rows of blue, green, red bytes, scanned with the row kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/raster.h"

namespace detint::test {

class TMemoryRaster : public TRaster {
 public:
  // A picture of width × height black pixels. Rows are packed: 3 × width bytes each, top row first.
  TMemoryRaster(int width, int height);

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  TColor Pixel(int i, int j) const override;
  void SetPixel(int i, int j, TColor color) override;

  // Memory-order loops; identical results to the pixel-by-pixel defaults. MapLevels falls back to
  // the default when dest is not a memory raster of the same size.
  void MapLevels(const TLevelMap& map, TRaster& dest, int stopI, int stopJ) const override;
  TPoints LevelBounds() const override;

  std::uint8_t* Row(int j) { return bytes_.data() + static_cast<std::size_t>(j) * Stride(); }
  const std::uint8_t* Row(int j) const { return bytes_.data() + static_cast<std::size_t>(j) * Stride(); }
  std::size_t Stride() const { return static_cast<std::size_t>(width_) * 3; }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace detint::test
