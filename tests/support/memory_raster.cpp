// The in-memory 24-bit raster and its memory-order scans.
#include "memory_raster.h"

#include <algorithm>
#include <stdexcept>

#include "colour/level_bounds.h"
#include "colour/table_rows.h"

namespace detint::test {

namespace {
constexpr TRowLayout kBgr{TChannelOrder::Bgr};
}  // namespace

TMemoryRaster::TMemoryRaster(int width, int height) : width_(width), height_(height) {
  if (width < 0 || height < 0) throw std::invalid_argument("negative picture size");
  bytes_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
}

TColor TMemoryRaster::Pixel(int i, int j) const {
  const std::uint8_t* p = Row(j) + static_cast<std::size_t>(i) * 3;
  return MakeColor(p[2], p[1], p[0]);
}

void TMemoryRaster::SetPixel(int i, int j, TColor color) {
  std::uint8_t* p = Row(j) + static_cast<std::size_t>(i) * 3;
  p[0] = static_cast<std::uint8_t>(BlueOf(color));
  p[1] = static_cast<std::uint8_t>(GreenOf(color));
  p[2] = static_cast<std::uint8_t>(RedOf(color));
}

void TMemoryRaster::MapLevels(const TLevelMap& map, TRaster& dest, int stopI, int stopJ) const {
  auto* out = dynamic_cast<TMemoryRaster*>(&dest);
  if (out == nullptr || out->width_ != width_ || out->height_ != height_) {
    TRaster::MapLevels(map, dest, stopI, stopJ);
    return;
  }
  if (stopI >= width_) {
    // The whole picture: the rows are packed, so it is one run of pixels.
    MapTableRow(RowMapsOf(map), kBgr, bytes_.data(), out->bytes_.data(), bytes_.size() / 3);
    return;
  }
  // Columns before stopI in every row, and column stopI itself in the rows before stopJ.
  for (int j = 0; j < height_; ++j) {
    const std::size_t n = static_cast<std::size_t>(stopI) + (j < stopJ ? 1 : 0);
    MapTableRow(RowMapsOf(map), kBgr, Row(j), out->Row(j), n);
  }
}

TPoints TMemoryRaster::LevelBounds() const {
  return SampleBounds(bytes_.data(), bytes_.size() / 3, 3, 3, TChannelOrder::Bgr);
}

}  // namespace detint::test
