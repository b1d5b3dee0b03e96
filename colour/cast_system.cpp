// The overlay's and the filter's weighted least-squares solves over the patches kept.
#include "colour/cast_system.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "colour/errors.h"

namespace detint::cast_system {

namespace {

// The alternating solve of a filter with neutral patches stops when no gain moves by more.
constexpr double kConverged = 1e-13;
constexpr int kMaxRounds = 2000;

// A channel as the messages name it.
TText ChannelName(int c) { return c == 0 ? Tr("red") : c == 1 ? Tr("green") : Tr("blue"); }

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

}  // namespace

double Checked(double x) {
  if (!std::isfinite(x)) throw EOverflow();
  return x;
}

// How many channels of the patch are measured (not clipped across it): its equations.
std::size_t Measured(const TFitPatch& p) {
  return static_cast<std::size_t>(std::count(p.clipped.begin(), p.clipped.end(), false));
}

std::size_t Equations(const TSystem& s) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < s.patches.size(); ++k) n += s.kept[k] ? Measured(s.patches[k]) : 0;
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

std::size_t Unknowns(TFitModel model, const TSystem& s) {
  std::size_t neutrals = KeptCount(s, false) - KeptCount(s, true);
  return (model == TFitModel::Additive ? 4 : 3) + neutrals;
}

}  // namespace detint::cast_system