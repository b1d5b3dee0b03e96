// Robust detection on the caller's pixels, as detint-cli finds the points of a picture file.
#pragma once

#include "detint/image.h"
#include "removal/robust_points.h"

namespace detint::lib {

// The areas and means of a checked picture, as removal::RobustPoints gives them for the same
// picture held whole: the cells summed from the caller's samples where they lie, and only the two
// areas' pixels copied for their means. Throws removal::ERobustDetection as it does.
removal::TRobustPoints RobustPointsOf(const ImageView& image);

}  // namespace detint::lib
