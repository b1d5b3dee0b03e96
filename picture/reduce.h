// A picture reduced for drawing: each drawn pixel the mean of the picture pixels it covers.
#pragma once

#include <cstdint>

#include "picture/bitmap.h"

namespace detint {

// Writes width * height values 0xFFRRGGBB, row by row from the top, for a picture reduced to
// width x height (each at most the picture's and at least 1). Drawn column x covers picture
// columns floor(x * W / width) up to the next one's start, likewise for rows; each channel is the
// mean of the covered pixels rounded to nearest. 24-bit pictures are read straight from their
// rows, so no converted copy of the whole picture is needed.
void ReduceToArgb32(const TBitmap& picture, int width, int height, std::uint32_t* out);

}  // namespace detint
