// The weighted linear systems of a fit to patches: the overlay's and the filter's solves over the
// patches kept, what they lack to be determined, and the light they predict for a patch.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "colour/cast_fit.h"

namespace detint::cast_system {

// x, or EOverflow when it is not finite.
double Checked(double x);

// Whether the patch is of known colour (not a neutral of unknown grey).
inline bool Known(const TFitPatch& p) { return p.kind != TPatchKind::Neutral; }

// How many channels of the patch are measured (not clipped across it): its equations.
std::size_t Measured(const TFitPatch& p);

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

// The equations of the kept patches' measured channels.
std::size_t Equations(const TSystem& s);
// The unknowns of the model over the kept patches: the model's own and each kept neutral's grey.
std::size_t Unknowns(TFitModel model, const TSystem& s);

// Why the overlay (the filter) cannot be fitted from the kept patches, or empty when it can be tried.
std::string AdditiveMissing(const TSystem& s);
std::string MultiplicativeMissing(const TSystem& s);

// Least squares of (share, offset, the neutrals' share × grey) over the kept patches.
TSolved SolveAdditive(const TSystem& s);
// Per channel least squares of the gain; neutral patches by alternating between their greys and
// the gains, starting from the gains of the known patches alone.
TSolved SolveMultiplicative(const TSystem& s);

// The light the solved model predicts for patch p, whose channels weigh w.
TVector3 Predicted(TFitModel model, const TSolved& m, const TFitPatch& p, const TVector3& w);

}  // namespace detint::cast_system
