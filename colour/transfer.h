// Channel transfer models: channel levels to linear light and back, and the numeric primitives they rest on.
#pragma once

#include <array>
#include <cstdint>

#include "colour/checked.h"
#include "colour/tone_curve.h"

namespace detint {

// The transfer models: the two of the window's model choice, in its order, and the tone curves of a
// picture's own colour profile.
enum TTransferModel { tmMeasuredGamma, tmSRGB, tmProfile };

enum TChannel { chRed, chGreen, chBlue };

// A display's measured response: per channel the exponent, and the luminance that level 255
// produces. Only tmMeasuredGamma reads them. Any finite value is accepted. Only tmProfile reads
// curves, the profile's tone curve of each channel, which must be usable (CurveFault gives nothing).
struct TDisplayParams {
  double gammaR = 0, gammaG = 0, gammaB = 0;
  double maxR = 0, maxG = 0, maxB = 0;
  TProfileCurves curves{};

  double Gamma(TChannel c) const { return c == chRed ? gammaR : c == chGreen ? gammaG : gammaB; }
  double Max(TChannel c) const { return c == chRed ? maxR : c == chGreen ? maxG : maxB; }
};

// The range of channel samples a picture holds: levels 0..255 of 8-bit channels, or samples
// 0..65535 of 16-bit channels. A 16-bit sample s stands for the level s / 257, so every curve keeps
// its form: a sample is divided by 65535 where a level is divided by 255, and the sRGB linear
// segment divides by 65535 × 12.92 (written 3294.6 × 257) where a level is divided by 255 × 12.92.
struct TSampleScale {
  int maxLevel;           // the sample that full light gives
  Ext srgbLinearDivisor;  // maxLevel × 12.92, held in extended precision as written
};

inline constexpr TSampleScale kScale8{255, 3294.6L};
inline constexpr TSampleScale kScale16{65535, 846712.2L};

// Base to the power Exponent. A whole exponent of magnitude up to 2147483647 is applied by repeated
// squaring, so any base is allowed and 0 to the power 0 is 1; a negative one is 1 over the
// positive power (EZeroDivide for a zero base). Any other exponent gives 0 for a zero base,
// EInvalidOp for a negative base, and 2 to the power (Exponent × log2(Base)) otherwise.
Ext Power(Ext Base, Ext Exponent);

// x rounded to the nearest integer, ties to even; EInvalidOp when that lies outside int64.
std::int64_t Round(Ext x);

// The light of full level on a channel: max under tmMeasuredGamma, 1 under tmSRGB, the curve's light
// at 1 under tmProfile (1 for the usual profiles). The transparency formulas measure light in it.
double FullLight(TChannel channel, TTransferModel model, const TDisplayParams& params);

// A channel level (any 32-bit value; pixels give 0..255) to linear light: absolute under
// tmMeasuredGamma (level 255 gives max), relative under tmSRGB (level 255 gives 1) and tmProfile
// (the curve at level / 255, in extended precision, rounded to double).
double LevelToLum(std::int32_t level, TChannel channel, TTransferModel model, const TDisplayParams& params);

// The same on any sample scale: the sample scale.maxLevel gives the full light. On kScale8 this is
// LevelToLum above, bit for bit.
double LevelToLum(std::int32_t level, TChannel channel, TTransferModel model, const TDisplayParams& params,
                  const TSampleScale& scale);

// The light of a point's levels, red, green, blue, converted in that order.
std::array<double, 3> PointToLum(std::int32_t red, std::int32_t green, std::int32_t blue, TTransferModel model,
                                 const TDisplayParams& params, const TSampleScale& scale);

// Linear light to a level, clamped to 0..255. Callers replace a negative light by 0 first.
int LumToLevel(double lum, TChannel channel, TTransferModel model, const TDisplayParams& params);

// The same on any sample scale, clamped to 0..scale.maxLevel. On kScale8 this is LumToLevel above.
int LumToLevel(double lum, TChannel channel, TTransferModel model, const TDisplayParams& params,
               const TSampleScale& scale);

// The real-valued sample that LumToLevel rounds (ties to even) and clamps: the encoded light
// times scale.maxLevel, in extended precision (under tmProfile, CurveInverse). Raises the errors of
// the encoding, not those of Round.
Ext EncodeLum(double lum, TChannel channel, TTransferModel model, const TDisplayParams& params,
              const TSampleScale& scale);

}  // namespace detint
