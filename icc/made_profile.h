// ICC profiles made with LittleCMS for corrected pictures whose light their file declared by other
// means than a profile (a PNG's gAMA chunk, the EXIF marking of Adobe RGB), or by a grey profile on
// a picture that came out in colour.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace detint::icc {

// Chromaticities x, y of white, red, green and blue, as a PNG cHRM chunk orders them.
using TChromaticities = std::array<double, 8>;

// sRGB's (and Rec. 709's): D65 white.
inline constexpr TChromaticities kSrgbChromaticities = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
// Adobe RGB (1998)'s: D65 white.
inline constexpr TChromaticities kAdobeRgbChromaticities = {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};

// Each profile made is dated 2000-01-01, so that a picture corrected twice gives the same bytes.

// A matrix/shaper RGB profile of the power gamma on every channel, of those chromaticities,
// described as description. std::runtime_error when LittleCMS cannot make it (chromaticities no
// matrix can be made of).
std::vector<std::uint8_t> GammaRgbProfile(double gamma, const TChromaticities& chromaticities,
                                          const std::string& description);

// LittleCMS' own sRGB profile.
std::vector<std::uint8_t> SrgbProfile();

// An RGB profile of sRGB's chromaticities whose three tone curves are the grey tone curve of the
// grey profile grey, described as its description with " (RGB)"; empty when grey has no grey curve
// LittleCMS reads.
std::vector<std::uint8_t> RgbProfileOfGrey(const std::vector<std::uint8_t>& grey);

}  // namespace detint::icc
