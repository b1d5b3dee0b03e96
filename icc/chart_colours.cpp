// Chart references to a picture's RGB with LittleCMS.
#include "icc/chart_colours.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace detint::icc {

namespace {

using TProfile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;

// The picture's RGB profile, or sRGB.
TProfile RgbProfile(const std::vector<std::uint8_t>& icc) {
  // The size is checked before it is narrowed to LittleCMS's 32 bits: a longer buffer would
  // otherwise be opened with a wrapped length.
  if (!icc.empty() && icc.size() <= std::numeric_limits<cmsUInt32Number>::max()) {
    TProfile own(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())), &cmsCloseProfile);
    // EncodedRgb converts into this profile, so being RGB is not enough: it must also serve as an
    // output. A profile that fails is closed by own, and sRGB is used.
    if (own && cmsGetColorSpace(own.get()) == cmsSigRgbData &&
        cmsIsIntentSupported(own.get(), INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_OUTPUT))
      return own;
  }
  return TProfile(cmsCreate_sRGBProfile(), &cmsCloseProfile);
}

}  // namespace

std::vector<TVector3> EncodedRgb(const std::vector<TVector3>& values, bool lab, const std::vector<std::uint8_t>& icc) {
  const TProfile output = RgbProfile(icc);
  const TProfile input(lab ? cmsCreateLab4Profile(cmsD50_xyY()) : cmsCreateXYZProfile(), &cmsCloseProfile);
  using TTransform = std::unique_ptr<void, decltype(&cmsDeleteTransform)>;
  // The relative colorimetric intent maps the reference white to the profile's own white, so L*
  // 100, a* 0, b* 0 comes out as RGB near 1, 1, 1.
  const TTransform transform(cmsCreateTransform(input.get(), lab ? TYPE_Lab_DBL : TYPE_XYZ_DBL, output.get(),
                                                TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE),
                             &cmsDeleteTransform);
  std::vector<TVector3> rgb(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    TVector3 in = values[k];
    if (!lab) {
      for (double& v : in) v /= 100;  // LittleCMS's XYZ has Y 1 for the white
    }
    double out[3] = {0, 0, 0};
    if (transform) cmsDoTransform(transform.get(), in.data(), out, 1);
    // Out of gamut results are cut per channel, 1.04 to 1 and -0.02 to 0. NaN would pass through
    // clamp unchanged, so values that are not finite become 0 first.
    for (int c = 0; c < 3; ++c) rgb[k][c] = std::isfinite(out[c]) ? std::clamp(out[c], 0.0, 1.0) : 0.0;
  }
  return rgb;
}

TMatrix3 RgbToXyz(const std::vector<std::uint8_t>& icc) {
  const TProfile profile = RgbProfile(icc);
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  TMatrix3 m{};
  for (int c = 0; c < 3; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile.get(), tags[c]));
    // RgbProfile accepts RGB profiles built on lookup tables too, and those may lack colorants.
    // One missing tag drops the whole matrix, so columns of two profiles are never mixed.
    if (xyz == nullptr) return kSrgbToXyz;
    m[0][c] = xyz->X;
    m[1][c] = xyz->Y;
    m[2][c] = xyz->Z;
  }
  // The white, full light in all three, must be a colour: Lab divides by it.
  for (const TVector3& row : m) {
    // A row's sum is the matrix applied to RGB 1, 1, 1, so the three sums are the white's X, Y and
    // Z, about 0.964, 1 and 0.825 for D50.
    const double white = row[0] + row[1] + row[2];
    if (!std::isfinite(white) || !(white > 0)) return kSrgbToXyz;
  }
  return m;
}

}  // namespace detint::icc
