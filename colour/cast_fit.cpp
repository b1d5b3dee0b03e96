// The least-squares fit of an overlay or a filter to patches, and its robust loop.
#include "colour/cast_fit.h"

#include <algorithm>
#include <cmath>

#include "colour/cast_system.h"
#include "colour/errors.h"
#include "colour/median.h"

namespace detint {

namespace {

using cast_system::AdditiveMissing;
using cast_system::Checked;
using cast_system::Equations;
using cast_system::Measured;
using cast_system::MultiplicativeMissing;
using cast_system::Predicted;
using cast_system::SolveAdditive;
using cast_system::SolveMultiplicative;
using cast_system::TSolved;
using cast_system::TSystem;
using cast_system::Unknowns;

// Inputs are light of the order of 1: anything this large is a fault of the caller's light.
constexpr double kLargestLight = 1e6;
// The step of the level curve's slope, in relative light.
constexpr double kSlopeStep = 1e-4;
// The robust start: the residual, in levels, below which the median is not taken as the spread;
// the median residual to the spread of a normal noise; Huber's and Tukey's tuning constants; the
// least factor on a patch's weights, which keeps every patch in the solve.
constexpr double kMinScaleLevels = 0.25;
constexpr double kMadScale = 1.4826;
constexpr double kHuber = 1.345;
constexpr double kBiweight = 4.685;
constexpr double kLeastRobustWeight = 1e-6;

// Levels per unit of light at the light measured: the weight of an equation.
double Slope(const TLevelOfLight& level, double light, int c) {
  const double at = std::max(light, 0.0);
  return Checked((level(at + kSlopeStep, c) - level(at, c)) / kSlopeStep);
}

// Each patch's residual in levels of its measured channels, and its colour difference with the
// unknown light of its clipped channels taken as predicted.
void Residuals(const TFitPatch& p, const TFitLight& light, TPatchFit& f) {
  double squares = 0;
  TVector3 shown{}, measured{};
  for (int c = 0; c < 3; ++c) {
    shown[c] = std::max(f.predicted[c], 0.0);
    measured[c] = p.clipped[c] ? shown[c] : std::max(p.measured[c], 0.0);
    f.residual[c] = p.clipped[c] ? 0 : Checked(light.level(shown[c], c) - light.level(measured[c], c));
    squares += f.residual[c] * f.residual[c];
  }
  const std::size_t n = Measured(p);
  f.levels = n > 0 ? std::sqrt(squares / static_cast<double>(n)) : 0;
  f.deltaE = Checked(DeltaE2000(LabOfRgb(shown, light.toXyz), LabOfRgb(measured, light.toXyz)));
}

}  // namespace

TModelFit FitModel(TFitModel model, const std::vector<TFitPatch>& patches, const TFitLight& light) {
  if (patches.size() > kMaxPatches) throw EFitError(Tr("more than 1000 patches"));
  std::vector<char> kept(patches.size());
  std::vector<TVector3> weight(patches.size());
  std::vector<double> robust(patches.size(), 1.0);
  for (std::size_t k = 0; k < patches.size(); ++k) {
    const TFitPatch& p = patches[k];
    kept[k] = !p.spoiled && Measured(p) > 0;
    for (int c = 0; c < 3; ++c) {
      if (!(std::fabs(p.measured[c]) <= kLargestLight) || !(std::fabs(p.known[c]) <= kLargestLight)) throw EOverflow();
      weight[k][c] = p.clipped[c] ? 0 : Slope(light.level, p.measured[c], c);
    }
  }
  const TSystem system{patches, kept, weight, robust};
  const auto missing = [&] {
    return model == TFitModel::Additive ? AdditiveMissing(system) : MultiplicativeMissing(system);
  };
  if (const std::string why = missing(); !why.empty()) throw EFitError(why);
  const auto solve = [&] { return model == TFitModel::Additive ? SolveAdditive(system) : SolveMultiplicative(system); };

  TModelFit fit;
  fit.model = model;
  // Fills in every patch's prediction and residuals under solved; the kept patches' residuals.
  const auto evaluate = [&](const TSolved& solved) {
    fit.share = solved.share;
    fit.offset = solved.offset;
    fit.gain = solved.gain;
    fit.patches.assign(patches.size(), {});
    std::vector<double> keptLevels;
    for (std::size_t k = 0; k < patches.size(); ++k) {
      TPatchFit& f = fit.patches[k];
      f.predicted = Predicted(model, solved, patches[k], weight[k]);
      Residuals(patches[k], light, f);
      if (Measured(patches[k]) == 0)
        f.leftOut = TLeftOut::Clipped;
      else if (patches[k].spoiled)
        f.leftOut = TLeftOut::Share;
      else if (!kept[k])
        f.leftOut = TLeftOut::Residual;
      if (kept[k]) keptLevels.push_back(f.levels);
    }
    return keptLevels;
  };
  const auto threshold = [](const std::vector<double>& levels) {
    return std::max(kFloorLevels, kSpreadFactor * Median(levels));
  };
  // Whether the kept patches, without k, still determine the model with an equation to spare.
  const auto canLeaveOut = [&](std::size_t k) {
    kept[k] = 0;
    const bool can = Equations(system) > Unknowns(model, system) && missing().empty();
    kept[k] = 1;
    return can;
  };

  // A robust start, so that patches far off do not pull the first fit towards them and hide among
  // the others: iteratively reweighted least squares, Huber's weights then Tukey's biweight, on
  // each patch's residual in levels scaled by the median residual.
  for (int round = 0; round < 20; ++round) {
    const std::vector<double> levels = evaluate(solve());
    const double scale = std::max(kMinScaleLevels, kMadScale * Median(levels));
    for (std::size_t k = 0; k < patches.size(); ++k) {
      const double r = fit.patches[k].levels / scale;
      double w = 1;
      if (round < 10) {
        if (r > kHuber) w = kHuber / r;
      } else {
        w = r < kBiweight ? (1 - (r / kBiweight) * (r / kBiweight)) * (1 - (r / kBiweight) * (r / kBiweight)) : 0;
      }
      robust[k] = std::sqrt(std::max(w, kLeastRobustWeight));
    }
  }
  {
    const std::vector<double> levels = evaluate(solve());
    const double limit = threshold(levels);
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < patches.size(); ++k) {
      if (kept[k] && fit.patches[k].levels > limit) order.push_back(k);
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return fit.patches[a].levels > fit.patches[b].levels; });
    for (std::size_t k : order) {
      if (canLeaveOut(k)) kept[k] = 0;
    }
  }
  std::fill(robust.begin(), robust.end(), 1.0);

  // Then plain least squares over the patches kept, leaving out the worst while it exceeds the rule.
  for (;;) {
    const std::vector<double> levels = evaluate(solve());
    std::size_t worst = patches.size();
    for (std::size_t k = 0; k < patches.size(); ++k) {
      if (kept[k] && (worst == patches.size() || fit.patches[k].levels > fit.patches[worst].levels)) worst = k;
    }
    if (worst == patches.size() || fit.patches[worst].levels <= threshold(levels) || !canLeaveOut(worst)) break;
    kept[worst] = 0;
  }

  double squares = 0, squaresE = 0;
  for (std::size_t k = 0; k < patches.size(); ++k) {
    if (!kept[k]) continue;
    const TPatchFit& f = fit.patches[k];
    ++fit.kept;
    for (double r : f.residual) {  // a clipped channel's is 0
      squares += r * r;
      fit.maxLevels = std::max(fit.maxLevels, std::fabs(r));
    }
    squaresE += f.deltaE * f.deltaE;
    fit.maxDeltaE = std::max(fit.maxDeltaE, f.deltaE);
  }
  fit.rmsLevels = std::sqrt(squares / static_cast<double>(Equations(system)));
  fit.rmsDeltaE = std::sqrt(squaresE / static_cast<double>(fit.kept));
  for (int c = 0; c < 3; ++c) {
    fit.white[c] = model == TFitModel::Additive ? Checked(fit.share + fit.offset[c]) : fit.gain[c];
    fit.black[c] = model == TFitModel::Additive ? fit.offset[c] : 0;
  }
  return fit;
}

TCastFit FitBoth(const std::vector<TFitPatch>& patches, const TFitLight& light) {
  TCastFit both;
  try {
    both.additive = FitModel(TFitModel::Additive, patches, light);
  } catch (const EFitError& e) {
    both.additiveMissing = e.Message();
  }
  try {
    both.multiplicative = FitModel(TFitModel::Multiplicative, patches, light);
  } catch (const EFitError& e) {
    both.multiplicativeMissing = e.Message();
  }
  if (!both.additive || !both.multiplicative) return both;
  double add = 0, mul = 0;
  std::size_t equations = 0;
  for (std::size_t k = 0; k < patches.size(); ++k) {
    const TPatchFit& a = both.additive->patches[k];
    const TPatchFit& m = both.multiplicative->patches[k];
    if (a.leftOut != TLeftOut::Kept || m.leftOut != TLeftOut::Kept) continue;
    ++both.common;
    equations += Measured(patches[k]);
    for (int c = 0; c < 3; ++c) {
      add += a.residual[c] * a.residual[c];
      mul += m.residual[c] * m.residual[c];
    }
  }
  if (both.common == 0) return both;
  add = std::sqrt(add / static_cast<double>(equations));
  mul = std::sqrt(mul / static_cast<double>(equations));
  both.better = add <= mul ? TFitModel::Additive : TFitModel::Multiplicative;
  both.betterRms = std::min(add, mul);
  both.worseRms = std::max(add, mul);
  return both;
}

}  // namespace detint
