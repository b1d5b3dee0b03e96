// White and black point detection.
#include "colour/detect.h"

namespace detint {

// The raster's own scan: pixel by pixel by default, in memory order where the rows are in memory.
// Maxima and minima do not depend on the order in which the pixels are visited.
TPoints DetectPoints(const TRaster& picture) { return picture.LevelBounds(); }

}  // namespace detint
