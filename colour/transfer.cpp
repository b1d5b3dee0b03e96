// The transfer curves, Power and Round.
#include "colour/transfer.h"

#include <cmath>

namespace detint {

namespace {

// sRGB constants, held in extended precision as written.
constexpr Ext kDecodeThreshold = 0.04045L;  // on level / maxLevel, whatever the scale
constexpr Ext kOffset = 0.055L;
constexpr Ext kScale = 1.055L;
constexpr Ext kDecodeExponent = 2.4L;
// 1 / 2.4 rounded once to 64 significant bits: a constant, not a quotient of rounded values.
constexpr Ext kEncodeExponent = 0.416666666666666666666666666666666667L;
constexpr Ext kEncodeThreshold = 0.0031308L;  // on linear light
constexpr Ext kEncodeLinearScale = 12.92L;

// The largest exponent that Power treats as a whole number.
constexpr Ext kLargestWholeExponent = 2147483647.0;

}  // namespace

Ext Power(Ext Base, Ext Exponent) {
  if (std::fabs(Exponent) <= kLargestWholeExponent && std::trunc(Exponent) == Exponent) {
    const std::int64_t n = static_cast<std::int64_t>(Exponent);
    if (n == 0) return 1;
    std::uint64_t bits = static_cast<std::uint64_t>(n < 0 ? -n : n);
    Ext r = 1;
    Ext x = Base;
    // Bits from the lowest: a 1 bit multiplies the result in; x is squared only while bits remain,
    // so no square is formed that the result does not need.
    while (true) {
      if (bits & 1) r = Mul(r, x);
      bits >>= 1;
      if (bits == 0) break;
      x = Mul(x, x);
    }
    return n < 0 ? Div(1, r) : r;
  }
  if (Base == 0) return 0;
  if (Base < 0) throw EInvalidOp();
  return Exp2(Mul(Exponent, std::log2(Base)));
}

std::int64_t Round(Ext x) {
  // To nearest with ties to even, the default rounding mode, without nearbyint, whose x87 form
  // saves and restores the whole floating-point environment and cost a fifth of a 16-bit table's
  // time. Below 2^63 in magnitude, adding 2^63 (of the same sign) leaves no bit below the units
  // in a 64-bit significand, so the sum is x rounded to a whole number in the current mode, and
  // taking 2^63 back off is exact. From 2^63 up every extended number is whole already.
  Ext r = x;
  if (std::fabs(x) < 0x1p63L) r = x >= 0 ? (x + 0x1p63L) - 0x1p63L : (x - 0x1p63L) + 0x1p63L;
  if (!(r >= -0x1p63L && r < 0x1p63L)) throw EInvalidOp();
  return static_cast<std::int64_t>(r);
}

double FullLight(TChannel channel, TTransferModel model, const TDisplayParams& params) {
  if (model == tmMeasuredGamma) return params.Max(channel);
  if (model == tmProfile) return ToDouble(CurveLight(params.curves[channel], 1));
  return 1;
}

double LevelToLum(std::int32_t level, TChannel channel, TTransferModel model, const TDisplayParams& params) {
  return LevelToLum(level, channel, model, params, kScale8);
}

double LevelToLum(std::int32_t level, TChannel channel, TTransferModel model, const TDisplayParams& params,
                  const TSampleScale& scale) {
  const Ext b = static_cast<Ext>(level) / scale.maxLevel;
  if (model == tmMeasuredGamma) {
    return ToDouble(Mul(Power(b, params.Gamma(channel)), params.Max(channel)));
  }
  if (model == tmProfile) return ToDouble(CurveLight(params.curves[channel], b));
  // The linear segment divides the level itself, not b.
  if (b <= kDecodeThreshold) return ToDouble(static_cast<Ext>(level) / scale.srgbLinearDivisor);
  return ToDouble(Power((b + kOffset) / kScale, kDecodeExponent));
}

std::array<double, 3> PointToLum(std::int32_t red, std::int32_t green, std::int32_t blue, TTransferModel model,
                                 const TDisplayParams& params, const TSampleScale& scale) {
  const double r = LevelToLum(red, chRed, model, params, scale);
  const double g = LevelToLum(green, chGreen, model, params, scale);
  return {r, g, LevelToLum(blue, chBlue, model, params, scale)};
}

Ext EncodeLum(double lum, TChannel channel, TTransferModel model, const TDisplayParams& params,
              const TSampleScale& scale) {
  if (model == tmMeasuredGamma) {
    const Ext ratio = Div(lum, params.Max(channel));
    const Ext exponent = Div(1, params.Gamma(channel));
    return Mul(Power(ratio, exponent), scale.maxLevel);
  }
  if (model == tmProfile) return CurveInverse(params.curves[channel], lum) * scale.maxLevel;
  if (lum <= kEncodeThreshold) return kEncodeLinearScale * lum * scale.maxLevel;
  return Mul(Sub(Mul(kScale, Power(lum, kEncodeExponent)), kOffset), scale.maxLevel);
}

int LumToLevel(double lum, TChannel channel, TTransferModel model, const TDisplayParams& params) {
  return LumToLevel(lum, channel, model, params, kScale8);
}

int LumToLevel(double lum, TChannel channel, TTransferModel model, const TDisplayParams& params,
               const TSampleScale& scale) {
  // Rounded on the whole int64, so any value above the scale, however large, gives its top.
  const std::int64_t n = Round(EncodeLum(lum, channel, model, params, scale));
  if (n > scale.maxLevel) return scale.maxLevel;
  if (n < 0) return 0;
  return static_cast<int>(n);
}

}  // namespace detint
