// Choosing how a corrected picture's file declares its light.
#include "removal/written_light.h"

#include <cstring>
#include <sstream>

#include "formats/png/png_light.h"
#include "icc/made_profile.h"

namespace detint::removal {

namespace {

// Bytes 16 to 19 of an ICC header hold the signature of the profile's data colour space. The size
// test keeps the comparison inside the buffer, so an empty or cut-off profile counts as not grey.
bool GreyProfile(const std::vector<std::uint8_t>& icc) {
  return icc.size() >= 20 && std::memcmp(icc.data() + 16, "GRAY", 4) == 0;
}

// A gamma to five significant digits, as the gAMA chunk holds it: 1.0, 1.8, 2.1992.
std::string GammaName(double gamma) {
  std::ostringstream text;
  text.precision(5);
  text << gamma;
  // The default stream format drops trailing zeros, so 2.0 prints as "2" and gets ".0" back, while
  // 2.19921875 prints as "2.1992" and stays. Looking for "e" as well keeps a suffix off exponent
  // forms such as "1e-05".
  return text.str().find_first_of(".e") == std::string::npos ? text.str() + ".0" : text.str();
}

}  // namespace

// The cases are tried in order and each returns its own result. A result left as constructed
// declares nothing here, and notes is only appended to.
formats::TWrittenLight WrittenLight(const TLight& light, bool ownLight, const formats::TDeclaredLight& declared,
                                    bool grey, bool keepsGrey, formats::TFileFormat format,
                                    std::vector<std::string>& notes) {
  formats::TWrittenLight written;
  if (format == formats::TFileFormat::Bmp || !ownLight) return written;
  const bool png = format == formats::TFileFormat::Png;
  // This branch returns whatever happens inside it: when no RGB profile can be made of the grey
  // one, the result stays empty and no note is added.
  if (grey && light.name == "profile" && GreyProfile(declared.icc)) {
    if (keepsGrey) {
      written.grey = true;
      notes.push_back(Say(Tr("grey picture written grey with its ICC profile")));
    } else if (std::vector<std::uint8_t> rgb = icc::RgbProfileOfGrey(declared.icc); !rgb.empty()) {
      written.icc = std::move(rgb);
      notes.push_back(Say(Tr("written with an RGB ICC profile of the grey profile's curve")));
    }
    return written;
  }
  const formats::TLightMarks& marks = light.marks;
  // The chunks are copied only into a PNG whose input had no profile. For another format, png-srgb
  // without a profile leaves the result empty, and png-gama goes on to a made profile.
  if (light.name == "png-srgb" || light.name == "png-gama") {
    // A profile passed over (it gives no model) would still be read before the chunks: it goes.
    const bool passedProfile = !declared.icc.empty();
    if (png && !passedProfile) {
      written.pngChunks = formats::PngLightChunks(marks);
      return written;
    }
    if (light.name == "png-srgb") {
      if (passedProfile) {
        written.icc = icc::SrgbProfile();
        notes.push_back(Say(Tr("written with an sRGB ICC profile in place of the file's, which gives no model")));
      }
      return written;
    }
    icc::TChromaticities chromaticities = icc::kSrgbChromaticities;
    // cHRM stores each coordinate times 100000, so 31270 becomes 0.3127. Without the chunk the
    // sRGB values set above stay.
    if (marks.pngChrm)
      for (int k = 0; k < 8; ++k) chromaticities[k] = (*marks.pngChrm)[k] / 100000.0;
    // A png-gama light must carry a gamma, since it is dereferenced here and below.
    const std::string name = "gamma " + GammaName(*light.gamma) + (marks.pngChrm ? " (PNG gAMA, cHRM)" : " (PNG gAMA)");
    try {
      written.icc = icc::GammaRgbProfile(*light.gamma, chromaticities, name);
    } catch (const std::runtime_error&) {
      // Chromaticities no matrix can be made of: the curve alone, with sRGB's.
      written.icc = icc::GammaRgbProfile(*light.gamma, icc::kSrgbChromaticities, "gamma " + GammaName(*light.gamma));
    }
    notes.push_back(Say(
        Tr("written with an ICC profile of the PNG gAMA chunk's curve: %1 holds no gAMA chunk", FormatName(format))));
    return written;
  }
  // The output format is not asked again here: whatever is not BMP gets the profile.
  if (light.name == "exif-adobe-rgb") {
    written.icc = icc::GammaRgbProfile(kAdobeRgbGamma, icc::kAdobeRgbChromaticities, "Adobe RGB (1998)");
    notes.push_back(Say(Tr("written with an Adobe RGB (1998) ICC profile, the light its EXIF declares")));
  }
  return written;
}

}  // namespace detint::removal
