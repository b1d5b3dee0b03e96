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
#include "removal/patch_fit.h"

namespace detint::cli {

// A chart's cells must be at least this many pixels on a side.
constexpr int kMinChartCell = 4;

using removal::TFittedEstimate;
using removal::TMeasuredPatch;
using removal::TPatchInput;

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

// What the fit gave on one picture.
struct TFitOutcome : removal::TPatchFit {
  std::optional<TFitModel> used;  // the model whose points corrected the picture
  TPointLight light;              // those points' light, relative to the full light
};

}  // namespace detint::cli
