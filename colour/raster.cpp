// The pixel-by-pixel defaults of the raster scans.
#include "colour/raster.h"

#include <algorithm>

namespace detint {

// Both scans run columns outer, rows inner, through the virtual Pixel, so they work for any
// storage.
void TRaster::MapLevels(const TLevelMap& map, TRaster& dest, int stopI, int stopJ) const {
  const int h = Height();
  for (int i = 0; i < stopI; ++i) {
    for (int j = 0; j < h; ++j) dest.SetPixel(i, j, map.Apply(Pixel(i, j)));
  }
  // With stopI equal to Width() there is no partial column, and Pixel must not be asked for one.
  if (stopI < Width()) {
    for (int j = 0; j < std::min(stopJ, h); ++j) dest.SetPixel(stopI, j, map.Apply(Pixel(stopI, j)));
  }
}

TPoints TRaster::LevelBounds() const {
  TPoints p;
  const int h = Height();
  const int w = Width();
  for (int i = 0; i < w; ++i) {
    for (int j = 0; j < h; ++j) p.Include(Pixel(i, j));
  }
  return p;
}

}  // namespace detint
