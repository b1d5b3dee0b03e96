// The white and black points of a picture held whole, detected on its scale or as levels.
#pragma once

#include "colour/level_table.h"
#include "colour/raster.h"
#include "colour/region_levels.h"
#include "formats/picture.h"

namespace detint::removal {

// The points on the picture's scale (levels, or samples of a 16-bit picture): each channel's
// highest and lowest, or with clip percent above 0 the levels past that share of the brightest
// and darkest pixels of each channel (as ClippedPoints). A grey picture's channel counts for all three.
TPoints DetectedPoints(const formats::TPicture& picture, double clip);

// The same from the counts of a picture's samples per channel (256 or 65536 entries), as a picture
// mapped in passes gives them: the same points as from the pixels themselves.
TPoints DetectedPoints(const TChannelHistograms& counts, double clip);

// Points of the picture on its scale as the levels 0..255 they stand for: a 16-bit sample s as
// s / 257 rounded. An empty picture's points (white (0, 0, 0), black (255, 255, 255)) stay as they are.
TPoints AsLevels(const formats::TPicture& picture, const TPoints& points);

// The levels of a rectangle picked on the picture, as RegionLevels gives a raster's: a 16-bit
// picture's mean from the sum of its samples, divided by 257 and rounded once.
TRegionLevels PickedLevels(const formats::TPicture& picture, const TPixelRect& rect);

}  // namespace detint::removal
