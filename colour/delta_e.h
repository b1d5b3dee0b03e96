// Colour differences as the eye sees them: linear RGB to CIELAB through the RGB's primaries, and
// the CIEDE2000 difference of two Lab colours.
#pragma once

#include <array>

namespace detint {

using TVector3 = std::array<double, 3>;
// Rows X, Y, Z of the linear RGB that gives them.
using TMatrix3 = std::array<TVector3, 3>;

// sRGB's primaries with its D65 white (IEC 61966-2-1).
extern const TMatrix3 kSrgbToXyz;

struct TLab {
  double L = 0, a = 0, b = 0;
};

// The Lab of linear RGB light (relative: 1 is full light of the channel), the white being the XYZ
// that full light in all three channels gives.
TLab LabOfRgb(const TVector3& rgb, const TMatrix3& toXyz);

// The Lab of XYZ relative to the white whiteXyz.
TLab LabOfXyz(const TVector3& xyz, const TVector3& whiteXyz);

// The CIEDE2000 difference (kL = kC = kH = 1).
double DeltaE2000(const TLab& one, const TLab& other);

}  // namespace detint
