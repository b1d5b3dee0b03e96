// Reading the tone curves of an ICC profile with LittleCMS into plain curve values.
#include "icc/profile_curves.h"

#include <lcms2.h>

#include <limits>
#include <memory>
#include <vector>

#include "icc/profile_description.h"

namespace detint::icc {

namespace {

using TProfile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;

// The curve of a tone curve tag as LittleCMS read it: a parametric curve (LittleCMS numbers the
// forms from 1) with its parameters, or a table with its entries. A single gamma and the identity
// come as the first parametric form.
std::optional<TToneCurve> CurveOf(cmsHPROFILE profile, cmsTagSignature tag) {
  const auto* read = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
  if (read == nullptr) return std::nullopt;
  TToneCurve curve;
  const int type = cmsGetToneCurveParametricType(read);
  // Type t is stored as t - 1 with kCounts[t - 1] parameters: LittleCMS's type 4, the form of the
  // sRGB curve, becomes type 3 with 5 parameters. The parameters beyond the count stay 0.
  if (type >= 1 && type <= 5) {
    static constexpr int kCounts[] = {1, 3, 4, 5, 7};
    const cmsFloat64Number* p = cmsGetToneCurveParams(read);
    curve.type = type - 1;
    curve.p = {};
    for (int k = 0; k < kCounts[type - 1]; ++k) curve.p[k] = p[k];
    return curve;
  }
  // 0 means no single parametric form, so the table is read below. What is left, such as the
  // negative types LittleCMS gives inverted curves, has no counterpart in TToneCurve and is
  // refused.
  if (type != 0) return std::nullopt;
  const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(read);
  const cmsUInt16Number* table = cmsGetToneCurveEstimatedTable(read);
  if (table == nullptr) return std::nullopt;
  curve.table = true;
  // The 16-bit entries are copied because the table belongs to the profile, which
  // ReadProfileCurves closes on return.
  curve.values.assign(table, table + entries);
  return curve;
}

}  // namespace

TProfileCurvesRead ReadProfileCurves(const std::uint8_t* data, std::size_t size, bool grey) {
  TProfileCurvesRead result;
  result.description = "unnamed";
  // Checked before the cast to 32 bits, which would wrap a larger size. The description is already
  // "unnamed" here, so a profile refused before it is opened still has a name to report.
  if (size > std::numeric_limits<cmsUInt32Number>::max()) {
    result.fault = "it is too large";
    return result;
  }
  const TProfile profile(cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size)), &cmsCloseProfile);
  if (!profile) {
    result.fault = "it cannot be read";
    return result;
  }
  cmsHPROFILE h = profile.get();
  const std::string description = ProfileDescription(h);
  // Set before the checks that follow, so that a profile refused by them is still reported by its
  // description. The text can be empty even when LittleCMS gives it a length.
  result.description = description.empty() ? "unnamed" : description;
  const cmsColorSpaceSignature space = cmsGetColorSpace(h);
  struct TChannelTags {
    const char* name;
    cmsTagSignature curve;
    cmsTagSignature colorant;
  };
  std::vector<TChannelTags> channels;
  if (grey) {
    if (space != cmsSigGrayData) {
      result.fault = "it is not a grey profile, and the picture is grey";
      return result;
    }
    // With a Lab connection space the grey curve leads to L*, not to linear light, so it could not
    // serve as a transfer curve.
    if (cmsGetPCS(h) != cmsSigXYZData) {
      result.fault = "its connection space is Lab, not XYZ";
      return result;
    }
    // A grey profile has no colorants: its curve alone is asked for.
    channels = {{"grey", cmsSigGrayTRCTag, cmsSigGrayTRCTag}};
  } else {
    if (space != cmsSigRgbData) {
      result.fault = "it is not an RGB profile, and the picture is RGB";
      return result;
    }
    // The names go into the fault messages, and the order fixes the places in curves: 0 red, 1
    // green, 2 blue.
    channels = {{"red", cmsSigRedTRCTag, cmsSigRedColorantTag},
                {"green", cmsSigGreenTRCTag, cmsSigGreenColorantTag},
                {"blue", cmsSigBlueTRCTag, cmsSigBlueColorantTag}};
  }
  TProfileCurves curves;
  for (std::size_t k = 0; k < channels.size(); ++k) {
    // Colorants are only looked for, not read: their presence marks a matrix/shaper profile, whose
    // tone curves alone describe its light. For grey the same tag is tested twice.
    if (!cmsIsTag(h, channels[k].curve) || !cmsIsTag(h, channels[k].colorant)) {
      result.fault =
          grey ? "it has no grey tone curve" : "it is no matrix/shaper profile (no tone curves and colorants)";
      return result;
    }
    const std::optional<TToneCurve> curve = CurveOf(h, channels[k].curve);
    if (!curve) {
      result.fault = std::string("its ") + channels[k].name + " tone curve cannot be read";
      return result;
    }
    if (const std::optional<std::string> fault = CurveFault(*curve)) {
      result.fault = std::string("its ") + channels[k].name + " tone curve " + *fault;
      return result;
    }
    // Curves gather in a local until every channel has passed. A fault in blue, after red and
    // green were accepted, therefore leaves result.curves empty and srgb false.
    curves[k] = *curve;
  }
  // The loop ran once for grey and filled only curves[0]; the copies must come before the sRGB
  // test, which looks at all three.
  if (grey) curves[1] = curves[2] = curves[0];
  result.srgb = IsSRGBCurve(curves[0]) && IsSRGBCurve(curves[1]) && IsSRGBCurve(curves[2]);
  result.curves = curves;
  return result;
}

}  // namespace detint::icc
