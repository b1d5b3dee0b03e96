// Additive overlay removal: estimating a tinted transparent overlay from two points, and removing it.
#pragma once

#include <cstdint>
#include <functional>

#include "colour/level_table.h"
#include "colour/point_light.h"
#include "colour/raster.h"
#include "colour/transfer.h"

namespace detint {

// In linear light, per channel: observed = (T / 100) × source + ((100 − T) / 100) × overlay.
// The levels STR, STG, STB are on the scale of the points the estimate was made from: 0..255, or
// 0..65535 for an estimate from 16-bit samples (whose Color() then means nothing).
struct TAdditiveEstimate {
  double lumBR0 = 0, lumBG0 = 0, lumBB0 = 0;  // light of the white point
  double lumDR0 = 0, lumDG0 = 0, lumDB0 = 0;  // light of the black point
  double TR = 0, TG = 0, TB = 0;              // per-channel transparency, percent; any sign
  std::int64_t Trounded = 0;                  // Round(T) before the limit: what the window shows
  double T = 0;                               // transparency used by the removal: 0.00001 <= T < 100
  double lumSTR = 0, lumSTG = 0, lumSTB = 0;  // light of the overlay colour, never negative
  int STR = 0, STG = 0, STB = 0;              // levels of the overlay colour

  TColor Color() const { return MakeColor(STR, STG, STB); }
};

// Called with the partly filled estimate and the stage it has reached: once Trounded is known,
// then after STR, STG and STB.
using TAdditiveReport = std::function<void(const TAdditiveEstimate&, TReportStage)>;

// Estimates the overlay from the white point (BR, BG, BB) and the black point (DR, DG, DB) of
// points. Levels outside 0..255 are accepted.
TAdditiveEstimate EstimateAdditive(const TPoints& points, TTransferModel model, const TDisplayParams& params,
                                   const TAdditiveReport& report = {});

// The same from points on another sample scale, in the same steps: the points are samples of that
// scale (levels, for kScale8) and the overlay levels come out on it. A 16-bit picture's detected
// points are samples as they stand; a typed level L stands for the sample 257 × L.
TAdditiveEstimate EstimateAdditive(const TPoints& points, TTransferModel model, const TDisplayParams& params,
                                   const TSampleScale& scale, const TAdditiveReport& report = {});

// The same from the points' light, from step 3 on: the estimate the points of that light would give,
// each colour level on the scale given. A fit gives its points so, unrounded.
TAdditiveEstimate EstimateAdditiveFromLight(const TPointLight& light, TTransferModel model,
                                            const TDisplayParams& params, const TSampleScale& scale,
                                            const TAdditiveReport& report = {});

// The corrected light of one channel of a pixel whose light on that channel is lum, never negative.
double CorrectedLightAdditive(double lum, TChannel channel, const TAdditiveEstimate& e);

// The corrected level of one channel of a pixel whose light on that channel is lum.
int CorrectAdditive(double lum, TChannel channel, const TAdditiveEstimate& e, TTransferModel model,
                    const TDisplayParams& params);

// The same on a sample scale: the corrected sample, 0..scale.maxLevel. The estimate must come from
// points on the same scale.
int CorrectAdditive(double lum, TChannel channel, const TAdditiveEstimate& e, TTransferModel model,
                    const TDisplayParams& params, const TSampleScale& scale);

// The removal for every level (0..255) of every channel, once per estimate, for ApplyLevelTable.
TLevelTable BuildAdditiveTable(const TAdditiveEstimate& e, TTransferModel model, const TDisplayParams& params);

// The removal for every 16-bit sample of every channel, once per estimate, for ApplySampleTable16.
// The estimate must come from points on kScale16.
TSampleTable16 BuildAdditiveTable16(const TAdditiveEstimate& e, TTransferModel model, const TDisplayParams& params);

// Writes the corrected colour of every pixel of src into dest (same size), using T and the
// overlay light of e, which must come from the same model and parameters. On an error, dest
// holds the pixels before the failing one in column-major order and nothing else changes.
// Evaluates per-channel tables once, then maps every pixel in memory order.
void RemoveAdditive(const TRaster& src, TRaster& dest, const TAdditiveEstimate& e, TTransferModel model,
                    const TDisplayParams& params);

// The same removal evaluated pixel by pixel, columns outer and rows inner: the reference that
// RemoveAdditive matches pixel for pixel and error for error.
void RemoveAdditiveLiteral(const TRaster& src, TRaster& dest, const TAdditiveEstimate& e, TTransferModel model,
                           const TDisplayParams& params);

}  // namespace detint
