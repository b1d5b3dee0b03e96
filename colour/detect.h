// White and black point detection: the per-channel highest and lowest levels of a picture.
#pragma once

#include "colour/raster.h"

namespace detint {

// The white point (BR, BG, BB: the highest level of each channel) and the black point (DR, DG, DB:
// the lowest) over every pixel. Each channel is taken by itself, so neither point need be the
// colour of a pixel. A picture without pixels gives white (0, 0, 0) and black (255, 255, 255).
// Reads every pixel once and changes nothing.
TPoints DetectPoints(const TRaster& picture);

}  // namespace detint
