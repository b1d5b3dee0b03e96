// Pooling the estimates of a roll and measuring each picture's distance from the pool.
#include "removal/roll_pool.h"

#include <algorithm>
#include <cmath>

#include "colour/median.h"
#include "colour/transfer.h"

namespace detint::removal {

namespace {

// Light is absolute under a display's measured gamma, relative (1 at full light) under sRGB and a profile.
double FullLight(const TLight& light, TChannel c) { return light.model == tmMeasuredGamma ? light.params.Max(c) : 1.0; }

}  // namespace

// The light of each channel is divided by that channel's full light, so casts found under
// different light models can be pooled. PointsOfCast multiplies the full light back in.
TRollCast CastOf(const TCorrection& correction) {
  const TLight& light = correction.Light();
  return std::visit(
      [&](const auto& e) {
        const std::array<double, 3> lum{e.lumSTR, e.lumSTG, e.lumSTB};
        TRollCast cast;
        cast.t = static_cast<double>(static_cast<long double>(e.T) / 100);
        for (int c = 0; c < 3; ++c) {
          const double full = FullLight(light, static_cast<TChannel>(c));
          // A display whose full light is 0 gives no estimate at all; this only guards the share.
          cast.colour[c] = full > 0 ? static_cast<double>(lum[c] / static_cast<long double>(full)) : 0.0;
        }
        return cast;
      },
      correction.Estimated());
}

// Each median is taken alone, so the pool need not equal any one picture's cast: transparencies
// 0.5, 0.6 and 0.9 give 0.6, whatever their colours. PoolRoll calls this with at least one cast.
TRollCast PooledCast(const std::vector<TRollCast>& casts) {
  std::vector<double> t;
  std::array<std::vector<double>, 3> colour;
  for (const TRollCast& cast : casts) {
    t.push_back(cast.t);
    for (int c = 0; c < 3; ++c) colour[c].push_back(cast.colour[c]);
  }
  TRollCast pool;
  pool.t = Median(t);
  for (int c = 0; c < 3; ++c) pool.colour[c] = Median(colour[c]);
  return pool;
}

TPoints PointsOfCast(const TRollCast& cast, TRemovalKind kind, const TLight& light) {
  const TRollFigures f = FiguresOf(cast, kind);
  std::array<int, 6> samples{};
  for (int k = 0; k < 6; ++k) {
    const auto channel = static_cast<TChannel>(k % 3);
    // Figures 0 to 2 are white and 3 to 5 black, so k % 3 is the channel in both halves. The share
    // becomes light on the model's own scale before it is turned into a sample.
    const long double lum = static_cast<long double>(f[k]) * FullLight(light, channel);
    samples[k] = LumToLevel(static_cast<double>(lum), channel, light.model, light.params, kScale16);
  }
  return {samples[0], samples[1], samples[2], samples[3], samples[4], samples[5]};
}

TRollFigures FiguresOf(const TRollCast& cast, TRemovalKind kind) {
  const long double t = cast.t;
  TRollFigures f{};
  for (int c = 0; c < 3; ++c) {
    // With t = 0.8 and a colour share of 0.5, black is 0.2 x 0.5 = 0.1 and white 0.8 + 0.1 = 0.9.
    // A filter has the same white, but its black is set to 0.
    const long double black = (1 - t) * cast.colour[c];
    f[c] = static_cast<double>(t + black);
    f[c + 3] = kind == TRemovalKind::Additive ? static_cast<double>(black) : 0.0;
  }
  return f;
}

TRollDistances RollDistances(const std::vector<TRollFigures>& own, const TRollFigures& pool) {
  TRollDistances d;
  const std::size_t n = own.size();
  d.distance.assign(n, 0.0);
  d.flagged.assign(n, false);
  if (n == 0) return d;
  for (std::size_t j = 0; j < pool.size(); ++j) {
    std::vector<double> deviations;
    for (const TRollFigures& f : own) deviations.push_back(std::fabs(f[j] - pool[j]));
    // Deviations 0, 0.01, 0.01, 0.02 and 0.2 have the median 0.01 and the spread 0.0148, so the
    // last lies 13.5 spreads away and is flagged. The floor keeps the divisor above 0 when the
    // pictures agree.
    d.spread[j] = std::max(1.4826 * Median(deviations), kRollSpreadFloor);
    for (std::size_t k = 0; k < n; ++k) d.distance[k] = std::max(d.distance[k], deviations[k] / d.spread[j]);
  }
  for (std::size_t k = 0; k < n; ++k) d.flagged[k] = d.distance[k] > kRollFlagDistance;
  return d;
}

TRollPooling PoolRoll(const std::vector<std::optional<TRollCast>>& own, TRemovalKind kind) {
  const std::size_t n = own.size();
  TRollPooling r;
  r.distance.assign(n, 0.0);
  r.flagged.assign(n, false);
  std::vector<TRollFigures> figures;
  std::vector<std::size_t> index;
  std::vector<bool> pooledOnes(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (!own[k]) continue;
    figures.push_back(FiguresOf(*own[k], kind));
    // figures holds only pictures with an estimate; index leads from a place in it back to the
    // picture's place in the roll.
    index.push_back(k);
    pooledOnes[k] = true;
  }
  if (index.empty()) return r;
  for (int round = 0; round < kRollPoolRounds; ++round) {
    std::vector<TRollCast> casts;
    for (std::size_t k = 0; k < n; ++k) {
      if (pooledOnes[k]) casts.push_back(*own[k]);
    }
    r.pool = PooledCast(casts);
    // Every estimate is measured, also those left out of this pool, so a picture flagged in one
    // round can return in the next.
    const TRollDistances d = RollDistances(figures, FiguresOf(*r.pool, kind));
    r.spread = d.spread;
    for (std::size_t m = 0; m < index.size(); ++m) {
      r.distance[index[m]] = d.distance[m];
      r.flagged[index[m]] = d.flagged[m];
    }
    std::vector<bool> unflagged(n);
    for (std::size_t k = 0; k < n; ++k) unflagged[k] = own[k] && !r.flagged[k];
    // An unchanged set would give the same pool again. If every picture is flagged there is
    // nothing left to pool, so the last pool and its distances stand.
    if (unflagged == pooledOnes || std::find(unflagged.begin(), unflagged.end(), true) == unflagged.end()) break;
    pooledOnes = unflagged;
  }
  return r;
}

}  // namespace detint::removal
