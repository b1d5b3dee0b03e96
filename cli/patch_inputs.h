// The patches of a run of detint-cli, from --patch, --patches and --chart with --chart-at (or a
// preset), settled once before any picture; and what a fit to them gave on one picture.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "colour/cast_fit.h"
#include "colour/point_light.h"
#include "fields/patches.h"

namespace detint::cli {

// A patch's mean must leave out no more than this share of its pixels to count in a fit.
constexpr double kMaxLeftOutShare = 0.1;
// A chart's cells must be at least this many pixels on a side.
constexpr int kMinChartCell = 4;

struct TPatchInput {
  TPatchSpec spec;                    // a chart cell's middle half is a TPatchKind::Colour
  std::string name;                   // a chart patch's sample id; empty for a typed patch
  std::optional<TVector3> reference;  // a chart patch's Lab or XYZ
  bool lab = true;
};

struct TPatchInputs {
  std::vector<TPatchInput> patches;
  std::vector<std::string> typed;             // the typed patches' texts, for a preset
  std::optional<std::string> chart, chartAt;  // as given, for a preset
};

// The patches the options give, or else the preset's (its patch lines and chart): read, checked
// (none overlap, at most kMaxPatches) and laid out. Throws EUsage naming the option or the line.
TPatchInputs SettlePatches(const TOptions& options, const std::vector<std::string>& presetPatches,
                           const std::optional<std::string>& presetChart,
                           const std::optional<std::string>& presetChartAt, const std::string& presetWhere);

// A patch as measured on a picture: the robust mean of its pixels as levels 0..255 (unrounded),
// and the share of its pixels the mean left out.
struct TMeasuredPatch {
  std::array<double, 3> levels{};
  double leftOut = 0;
};

// A fitted model's estimate as the removal makes it, unrounded: the transparency in percent and the
// colour's levels 0..255.
struct TFittedEstimate {
  double transparency = 0;
  std::array<double, 3> colour{};
};

// What the fit gave on one picture.
struct TFitOutcome {
  std::vector<TMeasuredPatch> measured;
  TCastFit fit;
  std::optional<TFittedEstimate> additive, multiplicative;
  std::optional<TFitModel> used;  // the model whose points corrected the picture
  TPointLight light;              // those points' light, relative to the full light
};

}  // namespace detint::cli
