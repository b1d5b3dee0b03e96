// The transfer model a picture's ICC profile gives: the tone curves of a matrix/shaper RGB profile
// or of a grey profile, read with LittleCMS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "colour/tone_curve.h"

namespace detint::icc {

// What a profile gives. curves holds the model when the profile can serve as one; fault says why
// not otherwise ("its red tone curve decreases").
struct TProfileCurvesRead {
  std::string description;  // the profile's description, in ASCII; "unnamed" when it has none
  std::optional<TProfileCurves> curves;
  bool srgb = false;  // all three curves are the sRGB curve (IsSRGBCurve)
  std::string fault;
};

// Reads the profile of size bytes at data for a picture of grey (true) or RGB channels. An RGB
// picture needs an RGB profile with the three tone curve tags (rTRC, gTRC, bTRC) and its three
// colorant tags, whatever lookup tables it carries besides; a grey picture a grey profile with an
// XYZ connection space, whose grayTRC serves all three channels. Every curve must be usable
// (CurveFault). Never throws for what a profile holds.
TProfileCurvesRead ReadProfileCurves(const std::uint8_t* data, std::size_t size, bool grey);

}  // namespace detint::icc
