// Multiplicative filter removal: estimating a tinted filter from the white point, and removing it.
#pragma once

#include <cstdint>
#include <functional>

#include "colour/level_table.h"
#include "colour/point_light.h"
#include "colour/raster.h"
#include "colour/transfer.h"

namespace detint {

// In linear light, per channel: observed = source × (t + (1 − t) × c), with t = T / 100 and c the
// filter light as a fraction of the channel's full light.
// The levels STR, STG, STB are on the scale of the white point the estimate was made from: 0..255,
// or 0..65535 for an estimate from 16-bit samples (whose Color() then means nothing).
struct TMultiplicativeEstimate {
  double lumBR0 = 0, lumBG0 = 0, lumBB0 = 0;  // light of the white point
  double PR = 0, PG = 0, PB = 0;              // white-point light as a fraction of the full light
  double leastproportion = 0;                 // the least of 1.0, PR, PG, PB
  std::int64_t Trounded = 0;                  // Round(leastproportion × 100) before the caps
  double T = 0;                               // transparency after the caps: 0 <= T <= 99.9999
  double lumSTR = 0, lumSTG = 0, lumSTB = 0;  // light of the filter colour, never negative
  int STR = 0, STG = 0, STB = 0;              // levels of the filter colour

  TColor Color() const { return MakeColor(STR, STG, STB); }
};

// Called with the partly filled estimate and the stage it has reached: once Trounded is known,
// then after STR, STG and STB.
using TMultiplicativeReport = std::function<void(const TMultiplicativeEstimate&, TReportStage)>;

// Estimates the filter from the white point (BR, BG, BB) of points, its levels used as they are
// (not limited to 0..255); the black point plays no part.
TMultiplicativeEstimate EstimateMultiplicative(const TPoints& points, TTransferModel model,
                                               const TDisplayParams& params, const TMultiplicativeReport& report = {});

// The same from a white point on another sample scale, in the same steps: its levels are samples of
// that scale (levels, for kScale8) and the filter levels come out on it. A 16-bit picture's
// detected point is in samples as it stands; a typed level L stands for the sample 257 × L.
TMultiplicativeEstimate EstimateMultiplicative(const TPoints& points, TTransferModel model,
                                               const TDisplayParams& params, const TSampleScale& scale,
                                               const TMultiplicativeReport& report = {});

// The same from the white point's light (the black point's plays no part), from step 2 on, the
// filter levels on the scale given. A fit gives its white point so, unrounded.
TMultiplicativeEstimate EstimateMultiplicativeFromLight(const TPointLight& light, TTransferModel model,
                                                        const TDisplayParams& params, const TSampleScale& scale,
                                                        const TMultiplicativeReport& report = {});

// The corrected light of one channel of a pixel whose light on that channel is lum, never negative.
double CorrectedLightMultiplicative(double lum, TChannel channel, const TMultiplicativeEstimate& e,
                                    TTransferModel model, const TDisplayParams& params);

// The corrected level of one channel of a pixel whose light on that channel is lum.
int CorrectMultiplicative(double lum, TChannel channel, const TMultiplicativeEstimate& e, TTransferModel model,
                          const TDisplayParams& params);

// The same on a sample scale: the corrected sample, 0..scale.maxLevel. The estimate must come from
// a white point on the same scale.
int CorrectMultiplicative(double lum, TChannel channel, const TMultiplicativeEstimate& e, TTransferModel model,
                          const TDisplayParams& params, const TSampleScale& scale);

// The removal for every level (0..255) of every channel, once per estimate, for ApplyLevelTable.
TLevelTable BuildMultiplicativeTable(const TMultiplicativeEstimate& e, TTransferModel model,
                                     const TDisplayParams& params);

// The removal for every 16-bit sample of every channel, once per estimate, for ApplySampleTable16.
// The estimate must come from a white point on kScale16.
TSampleTable16 BuildMultiplicativeTable16(const TMultiplicativeEstimate& e, TTransferModel model,
                                          const TDisplayParams& params);

// Writes the corrected colour of every pixel of src into dest (same size), using T and the
// filter light of e, which must come from the same model and parameters. On an error, dest
// holds the pixels before the failing one in column-major order and nothing else changes.
// Evaluates per-channel tables once, then maps every pixel in memory order.
void RemoveMultiplicative(const TRaster& src, TRaster& dest, const TMultiplicativeEstimate& e, TTransferModel model,
                          const TDisplayParams& params);

// The same removal evaluated pixel by pixel, columns outer and rows inner: the reference that
// RemoveMultiplicative matches pixel for pixel and error for error.
void RemoveMultiplicativeLiteral(const TRaster& src, TRaster& dest, const TMultiplicativeEstimate& e,
                                 TTransferModel model, const TDisplayParams& params);

}  // namespace detint
