// The light a picture is corrected in: sRGB, a display's measured gammas, or the tone curves of
// the ICC profile the picture carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/exception.h"
#include "colour/transfer.h"

namespace detint::removal {

struct TLight {
  std::string name = "srgb";  // "srgb", "gamma" or "profile", as reports give it
  std::string description;    // the profile's description, under "profile"
  TTransferModel model = tmSRGB;
  TDisplayParams params;
};

// The light asked for: "srgb" or "gamma" (with its display), "profile" (the picture's own, which it
// must carry) or "auto" (the picture's own where it has one, sRGB otherwise).
struct TLightChoice {
  std::string name = "auto";
  TTransferModel model = tmSRGB;  // under "srgb" and "gamma"
  TDisplayParams params;          // under "gamma"
};

// A picture that the profile's light cannot correct: it carries no profile, or one that gives no model.
class EProfileError : public Exception {
 public:
  using Exception::Exception;
};

// The light of a display model, whatever the picture carries.
TLight DisplayLight(TTransferModel model, const TDisplayParams& params);

// The light of a picture whose file carries the ICC profile icc (empty for none) and has grey
// (true) or RGB channels. Under srgb or gamma, the choice's. Under profile, the profile's curves,
// or EProfileError. Under auto, the profile's curves when the picture carries one that gives a
// model, the sRGB curve otherwise, with a warning naming a profile that gives none. A profile whose
// curves are sRGB's gives the sRGB model itself, so its pictures come out byte for byte as under srgb.
TLight PictureLight(const TLightChoice& choice, const std::vector<std::uint8_t>& icc, bool grey,
                    std::vector<std::string>& warnings);

}  // namespace detint::removal
