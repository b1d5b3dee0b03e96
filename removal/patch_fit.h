// The fit of an overlay or a filter to patches of a picture held whole, below both programs: each
// patch's robust mean, its known colour in the picture's light (a chart's reference through the
// picture's profile), both models fitted, and the points of each fit's light.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "colour/cast_fit.h"
#include "colour/point_light.h"
#include "fields/patches.h"
#include "formats/picture.h"
#include "removal/light.h"

namespace detint::removal {

// A patch's mean must leave out no more than this share of its pixels to count in a fit; a channel
// clipped across the patch leaves out none (PatchMean).
constexpr double kMaxLeftOutShare = 0.1;

struct TPatchInput {
  TPatch patch;                       // a chart patch is a TPatchKind::Colour
  std::string name;                   // a chart patch's sample id; empty for a typed patch
  std::optional<TVector3> reference;  // a chart patch's Lab (D50) or XYZ (Y 100 for the white)
  bool lab = true;
};

// A patch as measured: the robust mean of its pixels as levels 0..255 (unrounded), the share of its
// pixels the mean left out, and the channels clipped across it, which give the fit no equation.
struct TMeasuredPatch {
  std::array<double, 3> levels{};
  double leftOut = 0;
  std::array<bool, 3> clipped{};
};

// A fitted model's estimate as the removal makes it, unrounded: the transparency in percent and the
// colour's levels 0..255.
struct TFittedEstimate {
  double transparency = 0;
  std::array<double, 3> colour{};
};

struct TPatchFit {
  std::vector<TMeasuredPatch> measured;
  TCastFit fit;
  std::optional<TFittedEstimate> additive, multiplicative;
};

// Measures the patches (which must lie inside the picture: EPatchError otherwise) and fits both
// models in the picture's light.
TPatchFit FitPatches(const formats::TPicture& picture, const std::vector<TPatchInput>& patches, const TLight& light);

// The points' light of a fit (relative light, as TModelFit holds it) made absolute, as LevelToLum
// gives it in that light.
TPointLight AbsoluteLight(const TPointLight& relative, const TLight& light);

// The points of a fitted model, relative light.
inline TPointLight PointsOf(const TModelFit& fit) { return {fit.white, fit.black}; }

// An absolute light's points as samples on a scale, rounded and limited to it (16-bit samples are
// the finest points the window's fields keep).
std::array<int, 6> PointSamples(const TPointLight& absolute, const TLight& light, const TSampleScale& scale);

}  // namespace detint::removal
