// Channel transfer models: channel levels to linear light and back, and the numeric primitives they rest on.
#pragma once

#include <cstdint>

#include "colour/checked.h"

namespace detint {

// The two transfer models, in the order of the window's model choice.
enum TTransferModel { tmMeasuredGamma, tmSRGB };

enum TChannel { chRed, chGreen, chBlue };

// A display's measured response: per channel the exponent, and the luminance that level 255
// produces. Only tmMeasuredGamma reads them. Any finite value is accepted.
struct TDisplayParams {
  double gammaR = 0, gammaG = 0, gammaB = 0;
  double maxR = 0, maxG = 0, maxB = 0;

  double Gamma(TChannel c) const { return c == chRed ? gammaR : c == chGreen ? gammaG : gammaB; }
  double Max(TChannel c) const { return c == chRed ? maxR : c == chGreen ? maxG : maxB; }
};

// Base to the power Exponent. A whole exponent of magnitude up to 2147483647 is applied by repeated
// squaring, so any base is allowed and 0 to the power 0 is 1; a negative one is 1 over the
// positive power (EZeroDivide for a zero base). Any other exponent gives 0 for a zero base,
// EInvalidOp for a negative base, and 2 to the power (Exponent × log2(Base)) otherwise.
Ext Power(Ext Base, Ext Exponent);

// x rounded to the nearest integer, ties to even; EInvalidOp when that lies outside int64.
std::int64_t Round(Ext x);

// A channel level (any 32-bit value; pixels give 0..255) to linear light: absolute under
// tmMeasuredGamma (level 255 gives max), relative under tmSRGB (level 255 gives 1).
double LevelToLum(std::int32_t level, TChannel channel, TTransferModel model, const TDisplayParams& params);

// Linear light to a level, clamped to 0..255. Callers replace a negative light by 0 first.
int LumToLevel(double lum, TChannel channel, TTransferModel model, const TDisplayParams& params);

}  // namespace detint
