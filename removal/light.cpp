// Choosing the light a picture is corrected in, from the choice asked for and the picture's profile.
#include "removal/light.h"

#include "icc/profile_curves.h"

namespace detint::removal {

TLight DisplayLight(TTransferModel model, const TDisplayParams& params) {
  TLight light;
  light.name = model == tmMeasuredGamma ? "gamma" : "srgb";
  light.model = model;
  light.params = params;
  return light;
}

TLight PictureLight(const TLightChoice& choice, const std::vector<std::uint8_t>& icc, bool grey,
                    std::vector<std::string>& warnings) {
  TLight m;
  if (choice.name == "gamma" || choice.name == "srgb") {
    m.name = choice.name;
    m.model = choice.model;
    m.params = choice.params;
    return m;
  }
  const bool required = choice.name == "profile";
  if (icc.empty()) {
    if (required) throw EProfileError(Tr("the picture carries no ICC profile, which --model profile needs"));
    return m;
  }
  const icc::TProfileCurvesRead read = icc::ReadProfileCurves(icc.data(), icc.size(), grey);
  if (!read.curves) {
    const TText why = Tr("the ICC profile \"%1\" gives no transfer model: %2", read.description, read.fault);
    if (required) throw EProfileError(why);
    warnings.push_back(Say(Tr("%1; corrected under the sRGB curve", why)));
    return m;
  }
  if (read.srgb) return m;
  m.name = "profile";
  m.description = read.description;
  m.model = tmProfile;
  m.params.curves = *read.curves;
  return m;
}

}  // namespace detint::removal
