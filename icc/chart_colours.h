// A colour chart's reference values in a picture's RGB, through LittleCMS: CIE Lab (D50) or XYZ to
// the RGB of the picture's ICC profile, or of sRGB for a picture without an RGB profile.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "colour/delta_e.h"

namespace detint::icc {

// Each value's RGB encoded 0..1 (an RGB the picture cannot hold clipped to its gamut's edge),
// from L*, a*, b* (lab) or from X, Y, Z with Y 100 for the white. icc is the picture's profile;
// sRGB stands in when it is empty or not an RGB profile LittleCMS can use.
std::vector<TVector3> EncodedRgb(const std::vector<TVector3>& values, bool lab, const std::vector<std::uint8_t>& icc);

// The linear RGB to XYZ of the picture's profile (its colorant tags, D50), sRGB's (kSrgbToXyz)
// without one.
TMatrix3 RgbToXyz(const std::vector<std::uint8_t>& icc);

}  // namespace detint::icc
