// The multiplicative filter estimate and its removal, per pixel and through level tables.
#include "colour/multiplicative.h"

#include "colour/level_table.h"

namespace detint {

namespace {

// Derives a tinted filter from the white point and divides it out of a picture in linear light.
// The estimate goes from levels to light to proportions; the least proportion sets T, and T then
// fixes each channel's filter light. Removal decodes a level, corrects its light with T and the
// filter light, and encodes the result, either pixel by pixel or once per level through a table.
// The estimate must be complete before removal starts, and model, parameters and sample scale must
// stay the same throughout.
constexpr double kCapT = 99.9999;

// The white-point light as a fraction of the channel's full light (the light itself under sRGB).
double Proportion(double lumB0, TChannel c, TTransferModel model, const TDisplayParams& params) {
  return model != tmSRGB ? ToDouble(Div(lumB0, FullLight(c, model, params))) : lumB0;
}

// The filter light of one channel: ((lumB0 × 100 ÷ F) − T) × F ÷ (100 − T), F the full light,
// never negative. Under sRGB F is 1 and its multiplication and division are left out.
double FilterLight(double lumB0, double T, TChannel c, TTransferModel model, const TDisplayParams& params) {
  // With F = 1, lumB0 = 0.8 and T = 50 this gives (80 − 50) ÷ 50 = 0.6.
  Ext x = Mul(lumB0, 100);
  const double full = FullLight(c, model, params);
  if (model != tmSRGB) x = Div(x, full);
  x = Sub(x, T);
  if (model != tmSRGB) x = Mul(x, full);
  const double lum = ToDouble(Div(x, Sub(100, T)));
  // T was rounded to double, so for the channel that set it the difference can land just below 0;
  // a negative proportion, met with T = 0, ends there too.
  return lum < 0 ? 0 : lum;
}

}  // namespace

TMultiplicativeEstimate EstimateMultiplicative(const TPoints& points, TTransferModel model,
                                               const TDisplayParams& params, const TMultiplicativeReport& report) {
  return EstimateMultiplicative(points, model, params, kScale8, report);
}

TMultiplicativeEstimate EstimateMultiplicative(const TPoints& points, TTransferModel model,
                                               const TDisplayParams& params, const TSampleScale& scale,
                                               const TMultiplicativeReport& report) {
  TPointLight light;
  light.white = PointToLum(points.BR, points.BG, points.BB, model, params, scale);
  return EstimateMultiplicativeFromLight(light, model, params, scale, report);
}

TMultiplicativeEstimate EstimateMultiplicativeFromLight(const TPointLight& light, TTransferModel model,
                                                        const TDisplayParams& params, const TSampleScale& scale,
                                                        const TMultiplicativeReport& report) {
  TMultiplicativeEstimate e;
  e.lumBR0 = light.white[0];
  e.lumBG0 = light.white[1];
  e.lumBB0 = light.white[2];

  // The largest transparency that leaves no filter channel negative; a proportion above 1
  // never raises it.
  e.leastproportion = 1.0;
  e.PR = Proportion(e.lumBR0, chRed, model, params);
  if (e.PR < e.leastproportion) e.leastproportion = e.PR;
  e.PG = Proportion(e.lumBG0, chGreen, model, params);
  if (e.PG < e.leastproportion) e.leastproportion = e.PG;
  e.PB = Proportion(e.lumBB0, chBlue, model, params);
  if (e.PB < e.leastproportion) e.leastproportion = e.PB;

  e.T = ToDouble(Mul(e.leastproportion, 100));
  e.Trounded = Round(e.T);
  // Reported before the caps, so the callback sees T = 100 where the returned estimate holds
  // 99.9999.
  if (report) report(e, TReportStage::Transparency);
  // A white point at full light in all three channels gives T = 100, which would make the divisor
  // 100 − T in FilterLight zero.
  if (e.T >= 100) e.T = kCapT;
  if (e.T < 0) e.T = 0;

  // Needs the capped T. The channel that set T comes out at about 0: a proportion of 0.5 gives T =
  // 50 and (50 − 50) ÷ 50 = 0.
  e.lumSTR = FilterLight(e.lumBR0, e.T, chRed, model, params);
  e.STR = LumToLevel(e.lumSTR, chRed, model, params, scale);
  if (report) report(e, TReportStage::Red);
  e.lumSTG = FilterLight(e.lumBG0, e.T, chGreen, model, params);
  e.STG = LumToLevel(e.lumSTG, chGreen, model, params, scale);
  if (report) report(e, TReportStage::Green);
  e.lumSTB = FilterLight(e.lumBB0, e.T, chBlue, model, params);
  e.STB = LumToLevel(e.lumSTB, chBlue, model, params, scale);
  if (report) report(e, TReportStage::Blue);
  return e;
}

double CorrectedLightMultiplicative(double lum, TChannel channel, const TMultiplicativeEstimate& e,
                                    TTransferModel model, const TDisplayParams& params) {
  const double lumST = channel == chRed ? e.lumSTR : channel == chGreen ? e.lumSTG : e.lumSTB;
  // The denominator is 100 × that channel's white-point proportion: (100 − T) × c + T.
  const Ext c = model != tmSRGB ? Div(lumST, FullLight(channel, model, params)) : Ext{lumST};
  // With T = 50 and c = 0.6 this is 50 × 0.6 + 50 = 80, so a white-point light of 0.8 corrects to
  // 80 ÷ 80 = 1, full light. It is 0 when T and c are both 0, as for a channel whose white-point
  // light is 0.
  const Ext denominator = Add(Mul(Sub(100, e.T), c), e.T);
  const double lumSO = ToDouble(Div(Mul(lum, 100), denominator));
  return lumSO < 0 ? 0 : lumSO;
}

int CorrectMultiplicative(double lum, TChannel channel, const TMultiplicativeEstimate& e, TTransferModel model,
                          const TDisplayParams& params) {
  return CorrectMultiplicative(lum, channel, e, model, params, kScale8);
}

int CorrectMultiplicative(double lum, TChannel channel, const TMultiplicativeEstimate& e, TTransferModel model,
                          const TDisplayParams& params, const TSampleScale& scale) {
  return LumToLevel(CorrectedLightMultiplicative(lum, channel, e, model, params), channel, model, params, scale);
}

void RemoveMultiplicativeLiteral(const TRaster& src, TRaster& dest, const TMultiplicativeEstimate& e,
                                 TTransferModel model, const TDisplayParams& params) {
  RemoveLiteral(
      src, dest, [&](int level, TChannel c) { return LevelToLum(level, c, model, params); },
      [&](double lum, TChannel c) { return CorrectMultiplicative(lum, c, e, model, params); });
}

TLevelTable BuildMultiplicativeTable(const TMultiplicativeEstimate& e, TTransferModel model,
                                     const TDisplayParams& params) {
  // The same two steps as in RemoveMultiplicativeLiteral; a change to one must be made in both, or
  // table and reference part ways.
  return BuildLevelTable([&](int level, TChannel c) { return LevelToLum(level, c, model, params); },
                         [&](double lum, TChannel c) { return CorrectMultiplicative(lum, c, e, model, params); });
}

TSampleTable16 BuildMultiplicativeTable16(const TMultiplicativeEstimate& e, TTransferModel model,
                                          const TDisplayParams& params) {
  // Decoding and encoding must both take kScale16, since the table is indexed by 16-bit samples
  // and holds them too.
  return BuildSampleTable16(
      [&](int sample, TChannel c) { return LevelToLum(sample, c, model, params, kScale16); },
      [&](double lum, TChannel c) { return CorrectMultiplicative(lum, c, e, model, params, kScale16); });
}

void RemoveMultiplicative(const TRaster& src, TRaster& dest, const TMultiplicativeEstimate& e, TTransferModel model,
                          const TDisplayParams& params) {
  ApplyLevelTable(BuildMultiplicativeTable(e, model, params), src, dest);
}

}  // namespace detint
