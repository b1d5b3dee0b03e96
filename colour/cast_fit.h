// Fitting an additive overlay or a multiplicative filter to many patches of known colour: weighted
// least squares in linear light, with a robust loop that leaves out the patches that do not fit.
//
// Light here is relative, 1 being the full light of the channel. Per channel c:
//   additive:       observed = share × source + offset_c   (share = T / 100, offset_c the black point)
//   multiplicative: observed = gain_c × source              (gain_c the white point)
// A patch of known colour gives an equation per channel; a neutral patch (a grey of unknown level g)
// an equation per channel and the unknown g. A channel clipped across a patch has no measured light
// and gives no equation: its residual is 0 and counts in no RMS, and the patch's colour difference
// takes the prediction for it. A neutral keeps g determined by any one channel. Each equation is
// weighted by the slope of the level curve at the measured light, so that the squares summed are
// those of residuals in levels.
//
// The robust loop: a patch's residual is the RMS of its channel residuals in levels. A robust
// start (iteratively reweighted least squares, Huber's weights then Tukey's biweight) keeps patches
// far off from pulling the fit towards them; every patch whose residual under it exceeds both
// kFloorLevels and kSpreadFactor times the median residual of the patches kept is left out. Then
// plain least squares over the patches kept, leaving out the worst while it exceeds the same rule.
// A patch whose removal would leave the fit without an equation to spare stays. A patch whose mean
// rests on too small a share of its pixels (spoiled), or clipped in every channel, is left out from
// the start.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "colour/delta_e.h"

namespace detint {

enum class TPatchKind { White, Black, Neutral, Grey, Colour };
enum class TFitModel { Additive, Multiplicative };

// The most patches one fit takes.
constexpr std::size_t kMaxPatches = 1000;
// A patch is left out only when its residual exceeds this many levels...
constexpr double kFloorLevels = 2.0;
// ...and this many times the median residual of the patches kept.
constexpr double kSpreadFactor = 6.0;

// A fit that the patches cannot determine; the message says what is missing.
class EFitError : public Exception {
 public:
  using Exception::Exception;
};

struct TFitPatch {
  TPatchKind kind = TPatchKind::White;
  TVector3 known{};               // the light it is known to have (White 1, Black 0); unused for Neutral
  TVector3 measured{};            // its measured light
  bool spoiled = false;           // its mean left out too many of its pixels
  std::array<bool, 3> clipped{};  // the channels clipped across it: their light is unknown
};

// The real level 0..255 (unrounded, unclamped) that a relative light of a channel (0, 1, 2)
// encodes to in the picture's light.
using TLevelOfLight = std::function<double(double light, int channel)>;

struct TFitLight {
  TLevelOfLight level;
  TMatrix3 toXyz = kSrgbToXyz;  // the picture's primaries, for the colour differences
};

enum class TLeftOut { Kept, Share, Residual, Clipped };  // Clipped: in every channel

struct TPatchFit {
  TVector3 predicted{};  // the model's light for the patch (a neutral at its fitted grey)
  TVector3 residual{};   // per channel, the level of the prediction less the level measured (0 if clipped)
  double levels = 0;     // the RMS of the residuals of its channels not clipped
  double deltaE = 0;     // CIEDE2000 between prediction and measurement
  TLeftOut leftOut = TLeftOut::Kept;
};

struct TModelFit {
  TFitModel model = TFitModel::Additive;
  double share = 1;                // additive: the share of the source's light that passes
  TVector3 offset{};               // additive: the light that zero light became
  TVector3 gain{};                 // multiplicative: the light that full light became
  TVector3 white{};                // the light full light becomes under the fit
  TVector3 black{};                // the light zero light becomes under the fit
  std::vector<TPatchFit> patches;  // in the order given
  std::size_t kept = 0;
  double rmsLevels = 0, maxLevels = 0;  // over the kept patches' channels not clipped
  double rmsDeltaE = 0, maxDeltaE = 0;  // over the kept patches
};

// One model fitted to the patches, with the robust loop. Throws EFitError when the patches (the
// spoiled and clipped ones left out) cannot determine it, and the arithmetic's errors.
TModelFit FitModel(TFitModel model, const std::vector<TFitPatch>& patches, const TFitLight& light);

struct TCastFit {
  std::optional<TModelFit> additive, multiplicative;
  std::string additiveMissing, multiplicativeMissing;  // why a model could not be fitted
  // The model with the lower RMS residual in levels over the patches that both kept, when both
  // were fitted; those RMS values, and how many patches both kept.
  std::optional<TFitModel> better;
  double betterRms = 0, worseRms = 0;
  std::size_t common = 0;
};

// Both models fitted and compared.
TCastFit FitBoth(const std::vector<TFitPatch>& patches, const TFitLight& light);

}  // namespace detint
