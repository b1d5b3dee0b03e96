// The light one picture of a run of detint-cli is corrected in: the run's transfer model, or the
// tone curves of the ICC profile the picture carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/exception.h"
#include "cli/settings.h"
#include "colour/transfer.h"

namespace detint::cli {

struct TPictureModel {
  std::string name = "srgb";  // "srgb", "gamma" or "profile", as the report gives it
  std::string description;    // the profile's description, under "profile"
  TTransferModel model = tmSRGB;
  TDisplayParams params;
};

// A picture that --model profile cannot correct: it carries no profile, or one that gives no model.
class EProfileError : public Exception {
 public:
  using Exception::Exception;
};

// The model of a picture whose file carries the ICC profile icc (empty for none) and has grey
// (true) or RGB channels. Under --model srgb or gamma, the run's. Under profile, the profile's
// curves, or EProfileError. Under auto, the profile's curves when the picture carries one that
// gives a model, the sRGB curve otherwise, with a warning naming a profile that gives none. A
// profile whose curves are sRGB's gives the sRGB model itself, so its pictures come out byte for
// byte as under srgb.
TPictureModel PictureModel(const TSettings& settings, const std::vector<std::uint8_t>& icc, bool grey,
                           std::vector<std::string>& warnings);

}  // namespace detint::cli
