// The pixel-by-pixel defaults of the raster scans.
#include "colour/raster.h"

#include <algorithm>

namespace detint {

void TRaster::MapLevels(const TLevelMap& map, TRaster& dest, int stopI, int stopJ) const {
  const int h = Height();
  for (int i = 0; i < stopI; ++i) {
    for (int j = 0; j < h; ++j) dest.SetPixel(i, j, map.Apply(Pixel(i, j)));
  }
  if (stopI < Width()) {
    for (int j = 0; j < std::min(stopJ, h); ++j) dest.SetPixel(stopI, j, map.Apply(Pixel(stopI, j)));
  }
}

TPoints TRaster::LevelBounds() const {
  TPoints p;
  const int h = Height();
  const int w = Width();
  for (int i = 0; i < w; ++i) {
    for (int j = 0; j < h; ++j) {
      const TColor c = Pixel(i, j);
      p.BR = std::max(p.BR, RedOf(c));
      p.BG = std::max(p.BG, GreenOf(c));
      p.BB = std::max(p.BB, BlueOf(c));
      p.DR = std::min(p.DR, RedOf(c));
      p.DG = std::min(p.DG, GreenOf(c));
      p.DB = std::min(p.DB, BlueOf(c));
    }
  }
  return p;
}

}  // namespace detint
