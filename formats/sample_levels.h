// The levels of a rectangle of a picture of 8 or 16 bits per sample.
#pragma once

#include "colour/raster.h"
#include "colour/region_levels.h"
#include "formats/sample_raster.h"

namespace detint::formats {

// The levels of a rectangle of the picture, as RegionLevels gives a raster's: a 16-bit picture's
// mean from the sum of its samples, divided by 257 and rounded once, its lowest and highest as
// levels; an 8-bit picture's as RegionLevels. A grey channel counts for all three.
TRegionLevels SampleRegionLevels(const TSampleRaster& picture, const TPixelRect& rect);

}  // namespace detint::formats
