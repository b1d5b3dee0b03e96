// The built-in sample picture that every picture slot holds at start-up.
#pragma once

#include "picture/bitmap.h"

namespace detint {

// The resource path of the sample picture as a BMP file.
inline constexpr char kSampleResource[] = ":/detint/sample.bmp";

// A new copy of the sample picture: 1152 x 768, 24 bits per pixel, with a strong bluish overlay.
TBitmap SamplePicture();

}  // namespace detint
