// Choosing the light a picture is corrected in, from the run's model and the picture's profile.
#include "cli/picture_model.h"

#include "icc/profile_curves.h"

namespace detint::cli {

// Starts from the sRGB defaults of TPictureModel and replaces them only where the run or the
// profile gives something else, so a bare return of m means sRGB. A run fixed to gamma or srgb
// returns before icc is looked at; any other name than "profile" is treated as auto, where a
// missing or unusable profile is no error.
TPictureModel PictureModel(const TSettings& settings, const std::vector<std::uint8_t>& icc, bool grey,
                           std::vector<std::string>& warnings) {
  TPictureModel m;
  if (settings.modelName == "gamma" || settings.modelName == "srgb") {
    m.name = settings.modelName;
    m.model = settings.model;
    m.params = settings.params;
    return m;
  }
  const bool required = settings.modelName == "profile";
  if (icc.empty()) {
    if (required) throw EProfileError("the picture carries no ICC profile, which --model profile needs");
    return m;
  }
  const icc::TProfileCurvesRead read = icc::ReadProfileCurves(icc.data(), icc.size(), grey);
  if (!read.curves) {
    const std::string why = "the ICC profile \"" + read.description + "\" gives no transfer model: " + read.fault;
    if (required) throw EProfileError(why);
    warnings.push_back(why + "; corrected under the sRGB curve");
    return m;
  }
  // The name stays "srgb" and the description empty, so the outcome names no profile.
  if (read.srgb) return m;
  m.name = "profile";
  m.description = read.description;
  m.model = tmProfile;
  m.params.curves = *read.curves;
  return m;
}

}  // namespace detint::cli
