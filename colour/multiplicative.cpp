// The multiplicative filter estimate and its removal, per pixel and through level tables.
#include "colour/multiplicative.h"

#include "colour/level_table.h"

namespace detint {

namespace {

constexpr double kCapT = 99.9999;

// The white-point light as a fraction of the channel's full light (the light itself under sRGB).
double Proportion(double lumB0, TChannel c, TTransferModel model, const TDisplayParams& params) {
  return model == tmMeasuredGamma ? ToDouble(Div(lumB0, params.Max(c))) : lumB0;
}

// The filter light of one channel: ((lumB0 × 100 ÷ F) − T) × F ÷ (100 − T), F the full light,
// never negative. Under sRGB F is 1 and its multiplication and division are left out.
double FilterLight(double lumB0, double T, TChannel c, TTransferModel model, const TDisplayParams& params) {
  Ext x = Mul(lumB0, 100);
  if (model == tmMeasuredGamma) x = Div(x, params.Max(c));
  x = Sub(x, T);
  if (model == tmMeasuredGamma) x = Mul(x, params.Max(c));
  const double lum = ToDouble(Div(x, Sub(100, T)));
  return lum < 0 ? 0 : lum;
}

}  // namespace

TMultiplicativeEstimate EstimateMultiplicative(const TPoints& points, TTransferModel model,
                                               const TDisplayParams& params, const TMultiplicativeReport& report) {
  TMultiplicativeEstimate e;
  e.lumBR0 = LevelToLum(points.BR, chRed, model, params);
  e.lumBG0 = LevelToLum(points.BG, chGreen, model, params);
  e.lumBB0 = LevelToLum(points.BB, chBlue, model, params);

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
  if (report) report(e, TReportStage::Transparency);
  if (e.T >= 100) e.T = kCapT;
  if (e.T < 0) e.T = 0;

  e.lumSTR = FilterLight(e.lumBR0, e.T, chRed, model, params);
  e.STR = LumToLevel(e.lumSTR, chRed, model, params);
  if (report) report(e, TReportStage::Red);
  e.lumSTG = FilterLight(e.lumBG0, e.T, chGreen, model, params);
  e.STG = LumToLevel(e.lumSTG, chGreen, model, params);
  if (report) report(e, TReportStage::Green);
  e.lumSTB = FilterLight(e.lumBB0, e.T, chBlue, model, params);
  e.STB = LumToLevel(e.lumSTB, chBlue, model, params);
  if (report) report(e, TReportStage::Blue);
  return e;
}

int CorrectMultiplicative(double lum, TChannel channel, const TMultiplicativeEstimate& e, TTransferModel model,
                          const TDisplayParams& params) {
  const double lumST = channel == chRed ? e.lumSTR : channel == chGreen ? e.lumSTG : e.lumSTB;
  // The denominator is 100 × that channel's white-point proportion: (100 − T) × c + T.
  const Ext c = model == tmMeasuredGamma ? Div(lumST, params.Max(channel)) : Ext{lumST};
  const Ext denominator = Add(Mul(Sub(100, e.T), c), e.T);
  double lumSO = ToDouble(Div(Mul(lum, 100), denominator));
  if (lumSO < 0) lumSO = 0;
  return LumToLevel(lumSO, channel, model, params);
}

void RemoveMultiplicativeLiteral(const TRaster& src, TRaster& dest, const TMultiplicativeEstimate& e,
                                 TTransferModel model, const TDisplayParams& params) {
  RemoveLiteral(
      src, dest, [&](int level, TChannel c) { return LevelToLum(level, c, model, params); },
      [&](double lum, TChannel c) { return CorrectMultiplicative(lum, c, e, model, params); });
}

void RemoveMultiplicative(const TRaster& src, TRaster& dest, const TMultiplicativeEstimate& e, TTransferModel model,
                          const TDisplayParams& params) {
  const TLevelTable table =
      BuildLevelTable([&](int level, TChannel c) { return LevelToLum(level, c, model, params); },
                      [&](double lum, TChannel c) { return CorrectMultiplicative(lum, c, e, model, params); });
  ApplyLevelTable(table, src, dest);
}

}  // namespace detint
