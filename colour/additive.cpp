// The additive overlay estimate and its removal, per pixel and through level tables.
#include "colour/additive.h"

#include "colour/level_table.h"

namespace detint {

namespace {

// The bounds of T, which keep both divisions defined: the removal divides by T and the overlay's
// light is divided by 100 − T.
constexpr double kFloorT = 0.00001;
constexpr double kLimitT = 99.99999;

// (lumB − lumD) × 100, divided by the channel's full light (left out under sRGB, where it is 1).
double Transparency(double lumB, double lumD, TChannel c, TTransferModel model, const TDisplayParams& params) {
  // The steps stay in Ext and are turned into a double once, at the end. White light 90 and black
  // light 30 with a full light of 120 give 60 × 100 / 120 = 50 percent; under sRGB, 0.8 and 0.2
  // give 60. A white point darker than the black one gives a negative result.
  const Ext spread = Mul(Sub(lumB, lumD), 100);
  return ToDouble(model != tmSRGB ? Div(spread, FullLight(c, model, params)) : spread);
}

// The overlay light of one channel: (lumD × 100) / (100 − T), never negative.
double OverlayLight(double lumD, double T) {
  // T must already be below 100. Black light 0.2 with T = 60 gives 20 / 40 = 0.5.
  const double lum = ToDouble(Div(Mul(lumD, 100), Sub(100, T)));
  return lum < 0 ? 0 : lum;
}

}  // namespace

TAdditiveEstimate EstimateAdditive(const TPoints& points, TTransferModel model, const TDisplayParams& params,
                                   const TAdditiveReport& report) {
  return EstimateAdditive(points, model, params, kScale8, report);
}

TAdditiveEstimate EstimateAdditive(const TPoints& points, TTransferModel model, const TDisplayParams& params,
                                   const TSampleScale& scale, const TAdditiveReport& report) {
  // The scale serves twice: here to read the points as light, and at the end to write the
  // overlay's light as levels, so the result is on the scale of the points.
  TPointLight light;
  light.white = PointToLum(points.BR, points.BG, points.BB, model, params, scale);
  light.black = PointToLum(points.DR, points.DG, points.DB, model, params, scale);
  return EstimateAdditiveFromLight(light, model, params, scale, report);
}

// Each step reads what the ones before it stored in e, and each report sees e as it stands, with
// the fields of later steps still 0.
TAdditiveEstimate EstimateAdditiveFromLight(const TPointLight& light, TTransferModel model,
                                            const TDisplayParams& params, const TSampleScale& scale,
                                            const TAdditiveReport& report) {
  TAdditiveEstimate e;
  e.lumBR0 = light.white[0];
  e.lumBG0 = light.white[1];
  e.lumBB0 = light.white[2];
  e.lumDR0 = light.black[0];
  e.lumDG0 = light.black[1];
  e.lumDB0 = light.black[2];

  e.TR = Transparency(e.lumBR0, e.lumDR0, chRed, model, params);
  e.TG = Transparency(e.lumBG0, e.lumDG0, chGreen, model, params);
  e.TB = Transparency(e.lumBB0, e.lumDB0, chBlue, model, params);

  // The largest transparency, but never below the floor, which keeps the removal's division
  // by T defined even when the white point is no brighter than the black point.
  e.T = kFloorT;
  // One T serves all three channels: 40, 60 and 55 percent give 60. Negative channels never win
  // against the floor.
  if (e.TR > e.T) e.T = e.TR;
  if (e.TG > e.T) e.T = e.TG;
  if (e.TB > e.T) e.T = e.TB;
  e.Trounded = Round(e.T);
  // Rounded and reported before the limit: white light 1 over black light 0 under sRGB is reported
  // as 100, while the removal works with 99.99999.
  if (report) report(e, TReportStage::Transparency);
  // Must come before the first OverlayLight, which would divide by zero at T = 100.
  if (e.T >= 100) e.T = kLimitT;

  // The light is kept unrounded beside its level, and the removal reads the light, so rounding the
  // level does not affect corrected pixels.
  e.lumSTR = OverlayLight(e.lumDR0, e.T);
  e.STR = LumToLevel(e.lumSTR, chRed, model, params, scale);
  if (report) report(e, TReportStage::Red);
  e.lumSTG = OverlayLight(e.lumDG0, e.T);
  e.STG = LumToLevel(e.lumSTG, chGreen, model, params, scale);
  if (report) report(e, TReportStage::Green);
  e.lumSTB = OverlayLight(e.lumDB0, e.T);
  e.STB = LumToLevel(e.lumSTB, chBlue, model, params, scale);
  if (report) report(e, TReportStage::Blue);
  return e;
}

double CorrectedLightAdditive(double lum, TChannel channel, const TAdditiveEstimate& e) {
  const double lumST = channel == chRed ? e.lumSTR : channel == chGreen ? e.lumSTG : e.lumSTB;
  // Both products first, then the difference, then the division by T.
  const double lumSO = ToDouble(Div(Sub(Mul(100, lum), Mul(Sub(100, e.T), lumST)), e.T));
  return lumSO < 0 ? 0 : lumSO;
}

int CorrectAdditive(double lum, TChannel channel, const TAdditiveEstimate& e, TTransferModel model,
                    const TDisplayParams& params) {
  return CorrectAdditive(lum, channel, e, model, params, kScale8);
}

int CorrectAdditive(double lum, TChannel channel, const TAdditiveEstimate& e, TTransferModel model,
                    const TDisplayParams& params, const TSampleScale& scale) {
  // Only negative light has been cut off by now; light above the full light still reaches
  // LumToLevel.
  return LumToLevel(CorrectedLightAdditive(lum, channel, e), channel, model, params, scale);
}

void RemoveAdditiveLiteral(const TRaster& src, TRaster& dest, const TAdditiveEstimate& e, TTransferModel model,
                           const TDisplayParams& params) {
  // These two steps, level to light and light to corrected level, must stay the same as those in
  // BuildAdditiveTable, or the two removals would differ.
  RemoveLiteral(
      src, dest, [&](int level, TChannel c) { return LevelToLum(level, c, model, params); },
      [&](double lum, TChannel c) { return CorrectAdditive(lum, c, e, model, params); });
}

TLevelTable BuildAdditiveTable(const TAdditiveEstimate& e, TTransferModel model, const TDisplayParams& params) {
  // The table holds for this e, model and params only; a change in any of them needs a new one.
  return BuildLevelTable([&](int level, TChannel c) { return LevelToLum(level, c, model, params); },
                         [&](double lum, TChannel c) { return CorrectAdditive(lum, c, e, model, params); });
}

TSampleTable16 BuildAdditiveTable16(const TAdditiveEstimate& e, TTransferModel model, const TDisplayParams& params) {
  // Both directions use kScale16, so samples go in and samples come out.
  return BuildSampleTable16(
      [&](int sample, TChannel c) { return LevelToLum(sample, c, model, params, kScale16); },
      [&](double lum, TChannel c) { return CorrectAdditive(lum, c, e, model, params, kScale16); });
}

void RemoveAdditive(const TRaster& src, TRaster& dest, const TAdditiveEstimate& e, TTransferModel model,
                    const TDisplayParams& params) {
  ApplyLevelTable(BuildAdditiveTable(e, model, params), src, dest);
}

}  // namespace detint
