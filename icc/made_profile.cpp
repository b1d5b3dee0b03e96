// Making ICC profiles with LittleCMS.
#include "icc/made_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "icc/profile_description.h"

namespace detint::icc {

namespace {

using TProfile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
using TCurve = std::unique_ptr<cmsToneCurve, decltype(&cmsFreeToneCurve)>;

// The profile's bytes, described as description.
std::vector<std::uint8_t> Saved(cmsHPROFILE h, const std::string& description) {
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", description.c_str());
  // LittleCMS stores its own copy of the text in the profile, so text is freed here whether or not
  // the tag was written.
  cmsWriteTag(h, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  cmsUInt32Number size = 0;
  // With no buffer the call only reports the size needed; the second call fills a vector of that
  // size.
  if (!cmsSaveProfileToMem(h, nullptr, &size)) throw std::runtime_error("LittleCMS cannot write the profile");
  std::vector<std::uint8_t> bytes(size);
  if (!cmsSaveProfileToMem(h, bytes.data(), &size)) throw std::runtime_error("LittleCMS cannot write the profile");
  // LittleCMS dates a profile by the clock; a fixed date (2000-01-01, the header's bytes 24..35)
  // keeps the outputs of one picture the same bytes whenever it is corrected.
  constexpr std::uint8_t kDate[12] = {0x07, 0xd0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  // Numbers in the header are big-endian 16-bit: 0x07 0xd0 is 7 * 256 + 208 = 2000, then month 1,
  // day 1 and a time of zeros. The header is 128 bytes long, so a saved profile reaches past byte
  // 35.
  std::copy(std::begin(kDate), std::end(kDate), bytes.begin() + 24);
  return bytes;
}

// The curve is only borrowed: the profile takes copies for its three channels, and the caller
// still frees it.
std::vector<std::uint8_t> RgbProfile(const TChromaticities& c, cmsToneCurve* curve, const std::string& description) {
  const cmsCIExyY white = {c[0], c[1], 1};
  // Only x and y of the primaries count, their Y of 1 being a filler: LittleCMS scales the three
  // so that together they give the white. For kSrgbChromaticities red is c[2], c[3] = 0.64, 0.33.
  const cmsCIExyYTRIPLE primaries = {{c[2], c[3], 1}, {c[4], c[5], 1}, {c[6], c[7], 1}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const TProfile h(cmsCreateRGBProfile(&white, &primaries, curves), &cmsCloseProfile);
  if (!h) throw std::runtime_error("LittleCMS cannot make an RGB profile of these chromaticities");
  return Saved(h.get(), description);
}

}  // namespace

std::vector<std::uint8_t> GammaRgbProfile(double gamma, const TChromaticities& chromaticities,
                                          const std::string& description) {
  const TCurve curve(cmsBuildGamma(nullptr, gamma), &cmsFreeToneCurve);
  if (!curve) throw std::runtime_error("LittleCMS cannot make a gamma curve");
  return RgbProfile(chromaticities, curve.get(), description);
}

std::vector<std::uint8_t> SrgbProfile() {
  const TProfile h(cmsCreate_sRGBProfile(), &cmsCloseProfile);
  if (!h) throw std::runtime_error("LittleCMS cannot make the sRGB profile");
  return Saved(h.get(), "sRGB");
}

std::vector<std::uint8_t> RgbProfileOfGrey(const std::vector<std::uint8_t>& grey) {
  const TProfile h(cmsOpenProfileFromMem(grey.data(), static_cast<cmsUInt32Number>(grey.size())), &cmsCloseProfile);
  // Bytes that are no grey profile give an empty result, not an exception; std::runtime_error
  // comes only from making or saving the new profile.
  if (!h || cmsGetColorSpace(h.get()) != cmsSigGrayData) return {};
  const auto* read = static_cast<const cmsToneCurve*>(cmsReadTag(h.get(), cmsSigGrayTRCTag));
  if (read == nullptr) return {};
  // The curve read belongs to the open profile and is const, so a copy is made that RgbProfile can
  // take and this function frees.
  const TCurve curve(cmsDupToneCurve(read), &cmsFreeToneCurve);
  if (!curve) return {};
  // A grey profile without a description becomes "unnamed (RGB)", as ProfileDescription never
  // fails for want of one.
  return RgbProfile(kSrgbChromaticities, curve.get(), ProfileDescription(h.get()) + " (RGB)");
}

}  // namespace detint::icc
