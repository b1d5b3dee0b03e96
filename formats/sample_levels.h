// The white and black points of a picture of 8 or 16 bits per sample, as levels 0..255.
#pragma once

#include "colour/raster.h"
#include "colour/region_levels.h"
#include "formats/sample_raster.h"

namespace detint::formats {

// The highest and lowest sample of each colour channel (a grey picture's one channel counting for
// all three; alpha ignored) as levels: an 8-bit sample as it is, a 16-bit sample s as s / 257
// rounded to nearest (never a tie, 257 being odd). An empty picture gives TPoints{}, as the
// detection of an empty BMP picture does.
TPoints DetectedLevels(const TSampleRaster& picture);

// The levels of a rectangle of the picture, as RegionLevels gives a raster's: a 16-bit picture's
// mean from the sum of its samples, divided by 257 and rounded once, its lowest and highest as
// levels; an 8-bit picture's as RegionLevels. A grey channel counts for all three.
TRegionLevels SampleRegionLevels(const TSampleRaster& picture, const TPixelRect& rect);

}  // namespace detint::formats
