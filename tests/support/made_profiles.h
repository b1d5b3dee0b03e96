// ICC profiles made by LittleCMS for tests: RGB profiles of one tone curve on every channel with
// given primaries, and grey profiles of a power gamma, optionally with a description.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace detint::test {

// The primaries of the plain RGB profiles: sRGB's red and blue with a green of (0.30, 0.60).
inline constexpr cmsCIExyYTRIPLE kPlainPrimaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};

// Adobe RGB (1998)'s primaries.
inline constexpr cmsCIExyYTRIPLE kAdobePrimaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};

// Writes description (in en-US) as the profile's description tag.
inline void Describe(cmsHPROFILE h, const std::string& description) {
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", description.c_str());
  cmsWriteTag(h, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
}

// The bytes of the profile h, which is closed.
inline std::vector<std::uint8_t> SavedProfile(cmsHPROFILE h) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(h, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(h, bytes.data(), &size);
  cmsCloseProfile(h);
  return bytes;
}

// An RGB profile with a white of 6504 K and the same curve on every channel (which it frees), with
// the description unless empty, then edited by edit.
inline std::vector<std::uint8_t> MadeRgbProfile(cmsToneCurve* curve, const cmsCIExyYTRIPLE& primaries,
                                                const std::string& description = {},
                                                const std::function<void(cmsHPROFILE)>& edit = {}) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
  if (!description.empty()) Describe(h, description);
  if (edit) edit(h);
  std::vector<std::uint8_t> bytes = SavedProfile(h);
  cmsFreeToneCurve(curve);
  return bytes;
}

// An RGB profile of the power gamma on every channel.
inline std::vector<std::uint8_t> PowerRgbProfile(double gamma, const cmsCIExyYTRIPLE& primaries,
                                                 const std::string& description = {}) {
  return MadeRgbProfile(cmsBuildGamma(nullptr, gamma), primaries, description);
}

// A grey profile of the power gamma on D50, with the description unless empty.
inline std::vector<std::uint8_t> GreyProfile(double gamma, const std::string& description = {}) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  if (!description.empty()) Describe(h, description);
  std::vector<std::uint8_t> bytes = SavedProfile(h);
  cmsFreeToneCurve(curve);
  return bytes;
}

}  // namespace detint::test
