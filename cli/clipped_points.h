// White and black points that ignore a share of the brightest and darkest pixels of each channel.
#pragma once

#include "colour/raster.h"

namespace detint::cli {

// With percent 0 this is exactly DetectPoints. Otherwise, per channel, the white level is the
// level of the brightest pixel left once the floor(percent / 100 x pixels) brightest are set
// aside, and the black level likewise from the dark end; one stray pixel then no longer decides
// the estimate. percent lies in [0, 50).
TPoints ClippedPoints(const TRaster& picture, double percent);

}  // namespace detint::cli
