// The least-squares fit of an overlay or a filter to patches, and its robust loop.
#include "colour/cast_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "colour/errors.h"

namespace detint {

namespace {

// Inputs are light of the order of 1: anything this large is a fault of the caller's light.
constexpr double kLargestLight = 1e6;
// The step of the level curve's slope, in relative light.
constexpr double kSlopeStep = 1e-4;
// The alternating solve of a filter with neutral patches stops when no gain moves by more.
constexpr double kConverged = 1e-13;
constexpr int kMaxRounds = 2000;
// The robust start: the residual, in levels, below which the median is not taken as the spread;
// the median residual to the spread of a normal noise; Huber's and Tukey's tuning constants; the
// least factor on a patch's weights, which keeps every patch in the solve.
constexpr double kMinScaleLevels = 0.25;
constexpr double kMadScale = 1.4826;
constexpr double kHuber = 1.345;
constexpr double kBiweight = 4.685;
constexpr double kLeastRobustWeight = 1e-6;

double Checked(double x) {
  if (!std::isfinite(x)) throw EOverflow();
  return x;
}

bool Known(const TFitPatch& p) { return p.kind != TPatchKind::Neutral; }

// A channel as the messages name it.
TText ChannelName(int c) { return c == 0 ? Tr("red") : c == 1 ? Tr("green") : Tr("blue"); }

// How many channels of the patch are measured (not clipped across it): its equations.
std::size_t Measured(const TFitPatch& p) {
  return static_cast<std::size_t>(std::count(p.clipped.begin(), p.clipped.end(), false));
}

// Levels per unit of light at the light measured: the weight of an equation.
double Slope(const TLevelOfLight& level, double light, int c) {
  const double at = std::max(light, 0.0);
  return Checked((level(at + kSlopeStep, c) - level(at, c)) / kSlopeStep);
}

struct TSolved {
  double share = 1;
  TVector3 offset{}, gain{};
};

struct TSystem {
  const std::vector<TFitPatch>& patches;
  const std::vector<char>& kept;
  const std::vector<TVector3>& weight;
  const std::vector<double>& robust;  // each patch's factor on its weights in the robust start

  // A clipped channel's weight is 0: it adds nothing to any sum.
  double Weight(std::size_t k, int c) const { return weight[k][c] * robust[k]; }
  // Whether patch k is kept, of known colour and measured in channel c.
  bool KnownIn(std::size_t k, int c) const { return kept[k] && Known(patches[k]) && !patches[k].clipped[c]; }
};

// Whether two kept patches of known colour differ in a channel measured in both.
bool KnownDiffer(const TSystem& s) {
  for (int c = 0; c < 3; ++c) {
    const TFitPatch* first = nullptr;
    for (std::size_t k = 0; k < s.patches.size(); ++k) {
      if (!s.KnownIn(k, c)) continue;
      if (first == nullptr)
        first = &s.patches[k];
      else if (std::fabs(s.patches[k].known[c] - first->known[c]) > 1e-9)
        return true;
    }
  }
  return false;
}

std::size_t Equations(const TSystem& s) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < s.patches.size(); ++k) n += s.kept[k] ? Measured(s.patches[k]) : 0;
  return n;
}

// The overlay's weighted least-squares system over the kept patches' measured channels: the columns
// are the share, the three offsets and each kept neutral's share × grey.
struct TAdditiveSystem {
  Eigen::MatrixXd a;
  Eigen::VectorXd y;
};

TAdditiveSystem AdditiveSystem(const TSystem& s, bool unitWeights) {
  std::vector<Eigen::Index> neutral(s.patches.size(), 0);
  Eigen::Index columns = 4;
  for (std::size_t k = 0; k < s.patches.size(); ++k) {
    if (s.kept[k] && !Known(s.patches[k])) neutral[k] = columns++;
  }
  const Eigen::Index rows = static_cast<Eigen::Index>(Equations(s));
  TAdditiveSystem out{Eigen::MatrixXd::Zero(rows, columns), Eigen::VectorXd(rows)};
  Eigen::Index r = 0;
  for (std::size_t k = 0; k < s.patches.size(); ++k) {
    if (!s.kept[k]) continue;
    const TFitPatch& p = s.patches[k];
    for (int c = 0; c < 3; ++c) {
      if (p.clipped[c]) continue;
      const double w = unitWeights ? 1.0 : s.Weight(k, c);
      if (Known(p))
        out.a(r, 0) = w * p.known[c];
      else
        out.a(r, neutral[k]) = w;
      out.a(r, 1 + c) = w;
      out.y(r) = w * p.measured[c];
      ++r;
    }
  }
  return out;
}

// Whether the overlay's system has full rank. Without a clipped channel two known patches that
// differ give it; with one, a channel may be left without an offset.
bool AdditiveDetermined(const TSystem& s) {
  bool anyClipped = false;
  for (std::size_t k = 0; k < s.patches.size(); ++k)
    anyClipped = anyClipped || (s.kept[k] && Measured(s.patches[k]) < 3);
  if (!anyClipped) return true;
  const TAdditiveSystem system = AdditiveSystem(s, true);
  return Eigen::ColPivHouseholderQR<Eigen::MatrixXd>(system.a).rank() == system.a.cols();
}

std::size_t KeptCount(const TSystem& s, bool knownOnly) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < s.patches.size(); ++k) n += s.kept[k] && (!knownOnly || Known(s.patches[k]));
  return n;
}

// Why the overlay cannot be fitted from the kept patches, or empty when it can be tried.
std::string AdditiveMissing(const TSystem& s) {
  if (KeptCount(s, false) == 0) return Say(Tr("there is no patch to fit"));
  if (KeptCount(s, true) == 0)
    return Say(
        Tr("the overlay needs patches of known colour: neutral patches alone give no scale (add a white, a "
           "black or a grey level)"));
  if (!KnownDiffer(s))
    return Say(
        Tr("the patches of known colour are all one colour: the overlay needs two that differ, such as a "
           "white and a black"));
  if (!AdditiveDetermined(s)) {
    for (int c = 0; c < 3; ++c) {
      bool measured = false;
      for (std::size_t k = 0; k < s.patches.size(); ++k) measured = measured || s.KnownIn(k, c);
      if (!measured)
        return Say(Tr("every patch of known colour is clipped in %1: the overlay needs one measured in each channel",
                      ChannelName(c)));
    }
    return Say(Tr("the patches do not determine the overlay"));
  }
  return {};
}

std::string MultiplicativeMissing(const TSystem& s) {
  if (KeptCount(s, false) == 0) return Say(Tr("there is no patch to fit"));
  for (int c = 0; c < 3; ++c) {
    bool lit = false, litClipped = false;
    for (std::size_t k = 0; k < s.patches.size(); ++k) {
      const bool hasLight = s.kept[k] && Known(s.patches[k]) && s.patches[k].known[c] > 1e-9;
      lit = lit || (hasLight && !s.patches[k].clipped[c]);
      litClipped = litClipped || hasLight;
    }
    if (!lit && litClipped)
      return Say(Tr("every patch of known colour with %1 light is clipped in %1: the filter needs one measured there",
                    ChannelName(c)));
    if (!lit)
      return Say(
          Tr("the filter needs a patch of known colour with %1 light (a white, a grey level or a colour): "
             "black and neutral patches give no scale",
             ChannelName(c)));
  }
  return {};
}

// Least squares of (share, offset, the neutrals' share × grey) over the kept patches.
TSolved SolveAdditive(const TSystem& s) {
  const TAdditiveSystem system = AdditiveSystem(s, false);
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(system.a);
  if (qr.rank() < system.a.cols()) throw EFitError(Tr("the patches do not determine the overlay"));
  const Eigen::VectorXd x = qr.solve(system.y);
  TSolved out;
  out.share = Checked(x(0));
  for (int c = 0; c < 3; ++c) out.offset[c] = Checked(x(1 + c));
  return out;
}

// The grey of a neutral patch that best fits it under a filter of gain g: a weighted least squares
// of one unknown (w is 0 in the channels clipped across it).
double NeutralGrey(const TFitPatch& p, const TVector3& w, const TVector3& g) {
  double num = 0, den = 0;
  for (int c = 0; c < 3; ++c) {
    num += w[c] * w[c] * g[c] * p.measured[c];
    den += w[c] * w[c] * g[c] * g[c];
  }
  return den > 0 ? Checked(num / den) : 0;
}

// Per channel least squares of the gain; neutral patches by alternating between their greys and
// the gains, starting from the gains of the known patches alone.
TSolved SolveMultiplicative(const TSystem& s) {
  TVector3 knownNum{}, knownDen{};
  bool anyNeutral = false;
  for (std::size_t k = 0; k < s.patches.size(); ++k) {
    if (!s.kept[k]) continue;
    const TFitPatch& p = s.patches[k];
    if (!Known(p)) {
      anyNeutral = true;
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      const double w2 = s.Weight(k, c) * s.Weight(k, c);
      knownNum[c] += w2 * p.known[c] * p.measured[c];
      knownDen[c] += w2 * p.known[c] * p.known[c];
    }
  }
  TSolved out;
  for (int c = 0; c < 3; ++c) {
    if (!(knownDen[c] > 0)) throw EFitError(Tr("the patches do not determine the filter"));
    out.gain[c] = Checked(knownNum[c] / knownDen[c]);
  }
  for (int round = 0; anyNeutral && round < kMaxRounds; ++round) {
    TVector3 num = knownNum, den = knownDen;
    for (std::size_t k = 0; k < s.patches.size(); ++k) {
      if (!s.kept[k] || Known(s.patches[k])) continue;
      const double grey = NeutralGrey(s.patches[k], s.weight[k], out.gain);
      for (int c = 0; c < 3; ++c) {
        const double w2 = s.Weight(k, c) * s.Weight(k, c);
        num[c] += w2 * grey * s.patches[k].measured[c];
        den[c] += w2 * grey * grey;
      }
    }
    double moved = 0;
    for (int c = 0; c < 3; ++c) {
      const double g = Checked(num[c] / den[c]);
      moved = std::max(moved, std::fabs(g - out.gain[c]));
      out.gain[c] = g;
    }
    if (moved <= kConverged) break;
  }
  return out;
}

TVector3 Predicted(TFitModel model, const TSolved& m, const TFitPatch& p, const TVector3& w) {
  TVector3 light{};
  if (model == TFitModel::Additive) {
    if (Known(p)) {
      for (int c = 0; c < 3; ++c) light[c] = m.share * p.known[c] + m.offset[c];
    } else {
      // The neutral's share × grey: the mean of what is left once the offsets are taken off,
      // weighted as the fit weighs its channels (a clipped one not at all).
      double num = 0, den = 0;
      for (int c = 0; c < 3; ++c) {
        num += w[c] * w[c] * (p.measured[c] - m.offset[c]);
        den += w[c] * w[c];
      }
      const double level = den > 0 ? num / den : 0;
      for (int c = 0; c < 3; ++c) light[c] = level + m.offset[c];
    }
  } else {
    const double grey = Known(p) ? 0 : NeutralGrey(p, w, m.gain);
    for (int c = 0; c < 3; ++c) light[c] = m.gain[c] * (Known(p) ? p.known[c] : grey);
  }
  for (double& l : light) l = Checked(l);
  return light;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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

std::size_t Unknowns(TFitModel model, const TSystem& s) {
  std::size_t neutrals = KeptCount(s, false) - KeptCount(s, true);
  return (model == TFitModel::Additive ? 4 : 3) + neutrals;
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
