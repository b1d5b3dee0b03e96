// The light a picture is corrected in: sRGB, a display's measured gammas, or the light its file
// declares (an ICC profile, a PNG's sRGB or gAMA chunk, the EXIF marking of Adobe RGB).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "colour/transfer.h"
#include "formats/light_marks.h"

namespace detint::removal {

struct TLight {
  // As reports give it: "srgb", "gamma", or what the picture declares: "profile", "png-srgb",
  // "png-gama", "exif-adobe-rgb".
  std::string name = "srgb";
  std::string description;  // the profile's description, under "profile"
  TTransferModel model = tmSRGB;
  TDisplayParams params;
  std::optional<double> gamma;  // the tone curve's exponent, under "png-gama" and "exif-adobe-rgb"
  // The declarations it came from; empty marks under "srgb", "gamma" and "profile".
  formats::TLightMarks marks;
};

// The light asked for: "srgb" or "gamma" (with its display), "profile" (the picture's own, which it
// must carry) or "auto" (the picture's own where it has one, sRGB otherwise).
struct TLightChoice {
  std::string name = "auto";
  TTransferModel model = tmSRGB;  // under "srgb" and "gamma"
  TDisplayParams params;          // under "gamma"
};

// A picture that its own light cannot correct: it declares none, or a profile that gives no model.
class EProfileError : public Exception {
 public:
  using Exception::Exception;
};

// The light of a display model, whatever the picture carries.
TLight DisplayLight(TTransferModel model, const TDisplayParams& params);

// Adobe RGB (1998)'s tone curve: the power 563/256.
inline constexpr double kAdobeRgbGamma = 563.0 / 256.0;

// The light of a picture whose file declares declared and that has grey (true) or RGB channels.
// Under srgb or gamma, the choice's. Under auto and profile, the first declaration that gives a
// model, in the order PNG and DCF set: an ICC profile's curves ("profile"); a PNG sRGB chunk, the
// sRGB curve ("png-srgb"); a PNG gAMA chunk, the power 1/gAMA on every channel whatever cHRM
// says of the primaries ("png-gama"); the EXIF marking of Adobe RGB, its curve ("exif-adobe-rgb").
// Each declaration passed over (a profile that gives no model, a gAMA of 0) is a warning. With none
// left, auto takes the sRGB curve and profile throws EProfileError. A profile whose curves are
// sRGB's gives the sRGB model itself, so its pictures come out byte for byte as under srgb.
TLight PictureLight(const TLightChoice& choice, const formats::TDeclaredLight& declared, bool grey,
                    std::vector<std::string>& warnings);

}  // namespace detint::removal
