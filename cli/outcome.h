// What one picture of a run of detint-cli gave, as far as it got: filled in as the picture is
// detected or corrected, then reported.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/patch_inputs.h"
#include "cli/settings.h"
#include "colour/raster.h"
#include "removal/correction.h"
#include "removal/robust_points.h"

namespace detint::cli {

struct TOutcome {
  std::string input, output;
  bool loaded = false;
  bool written = false;
  int depth = 8;      // bits per sample of the picture; white, black and colour are on its scale
  std::string model;  // the light it was corrected in ("srgb", "gamma", "profile", "png-gama", ...); empty before
  std::string profileDescription;  // the profile's description under "profile"
  std::optional<double> gamma;     // the declared tone curve's exponent under "png-gama" and "exif-adobe-rgb"
  TLevels white{}, black{};
  bool whiteDetected = false, blackDetected = false;
  // Under --detect robust, the areas and unrounded means behind the detected points (white and
  // black then hold them rounded on the picture's scale).
  std::optional<removal::TRobustPoints> robust;
  bool pooled = false;  // the points are a roll's pool
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
  bool damaged = false;                 // the pixel data ended early
  std::optional<TReportStage> reached;  // the last result the estimate reported, if any
  std::int64_t transparency = 0;
  TLevels colour{};
  std::shared_ptr<const removal::TCorrection> estimate;  // the estimate, once made
  std::optional<std::uint64_t> unranged;                 // with frames: the pixels left as they were for want of range
  std::optional<TFitOutcome> fit;                        // the fit to the patches, where the points came from one
  std::optional<std::string> error;
  std::string errorFile;  // the file the error is about: the input, or the output for a save
};

}  // namespace detint::cli
