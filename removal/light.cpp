// Choosing the light a picture is corrected in, from the choice asked for and the picture's profile.
#include "removal/light.h"

#include <optional>

#include "icc/profile_curves.h"

namespace detint::removal {

TLight DisplayLight(TTransferModel model, const TDisplayParams& params) {
  TLight light;
  // Any model but tmMeasuredGamma is named "srgb", tmProfile included, so this function suits only
  // the two display models.
  light.name = model == tmMeasuredGamma ? "gamma" : "srgb";
  light.model = model;
  light.params = params;
  return light;
}

namespace {

// The warnings of the declarations passed over to one of rank, and of those beside it (a truncated
// cHRM chunk beside the gAMA chunk taken).
void WarnOfFaults(const formats::TLightMarks& marks, formats::TMarkRank rank, std::vector<std::string>& warnings) {
  // Ranks are compared by enumerator order, so reordering TMarkRank changes which faults are
  // reported. A fault ranked after the declaration taken stays silent, since it had no say in the
  // choice.
  for (const formats::TMarkFault& fault : marks.faults)
    if (fault.rank <= rank) warnings.push_back(Say(Tr("%1; ignored", fault.Said())));
}

TLight GammaLight(const char* name, double gamma, const formats::TLightMarks& marks) {
  TLight m;
  m.name = name;
  m.model = tmProfile;
  m.params.curves = {GammaCurve(gamma), GammaCurve(gamma), GammaCurve(gamma)};
  m.gamma = gamma;
  m.marks = marks;
  return m;
}

}  // namespace

TLight PictureLight(const TLightChoice& choice, const formats::TDeclaredLight& declared, bool grey,
                    std::vector<std::string>& warnings) {
  TLight m;
  if (choice.name == "gamma" || choice.name == "srgb") {
    m.name = choice.name;
    m.model = choice.model;
    m.params = choice.params;
    return m;
  }
  const bool required = choice.name == "profile";
  const formats::TLightMarks& marks = declared.marks;
  // Held back instead of warned of at once, because its wording depends on what follows: the next
  // declared light, the sRGB curve, or the exception under "profile".
  std::optional<TText> passed;  // a profile passed over, as the failure of profile says it
  if (!declared.icc.empty()) {
    const icc::TProfileCurvesRead read = icc::ReadProfileCurves(declared.icc.data(), declared.icc.size(), grey);
    if (read.curves) {
      // m still has its defaults here, so the light is reported as "srgb" with no description,
      // even when "profile" was asked for.
      if (read.srgb) return m;
      m.name = "profile";
      m.description = read.description;
      m.model = tmProfile;
      m.params.curves = *read.curves;
      return m;
    }
    passed = Tr("the ICC profile \"%1\" gives no transfer model: %2", read.description, read.fault);
  }
  using formats::TMarkRank;
  // Every declaration below the ICC profile returns through here, so the profile's warning comes
  // before those of the marks. The order of the ifs that follow is the order of precedence.
  const auto take = [&](TMarkRank rank, TLight light) {
    if (passed) warnings.push_back(Say(Tr("%1; corrected in the light the file declares next", *passed)));
    WarnOfFaults(marks, rank, warnings);
    return light;
  };
  if (marks.pngSrgb) {
    TLight srgb;
    srgb.name = "png-srgb";
    srgb.marks = marks;
    return take(TMarkRank::PngSrgb, srgb);
  }
  // The chunk stores the exponent's inverse times 100000: 45455 gives 100000 / 45455, about 2.2.
  // The division relies on pngGama never holding 0.
  if (marks.pngGama) return take(TMarkRank::PngGama, GammaLight("png-gama", 100000.0 / *marks.pngGama, marks));
  if (marks.exifAdobeRgb) {
    return take(TMarkRank::ExifAdobeRgb, GammaLight("exif-adobe-rgb", kAdobeRgbGamma, marks));
  }
  // Only one reason reaches the caller: the profile's failure first, then the first faulty mark,
  // then the plain absence of a profile.
  if (required) {
    if (passed) throw EProfileError(*passed);
    if (!marks.faults.empty())
      throw EProfileError(Tr("%1, which --model profile cannot use", marks.faults.front().Said()));
    throw EProfileError(Tr("the picture carries no ICC profile, which --model profile needs"));
  }
  if (passed) warnings.push_back(Say(Tr("%1; corrected under the sRGB curve", *passed)));
  WarnOfFaults(marks, TMarkRank::None, warnings);
  return m;
}

}  // namespace detint::removal
