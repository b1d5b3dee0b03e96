// The fit of a run's patches on one picture: measured, fitted in the picture's light, and the
// points of the fitted model made into the estimate that corrects it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/outcome.h"
#include "cli/settings.h"
#include "formats/picture.h"
#include "removal/correction.h"
#include "removal/light.h"

namespace detint::cli {

// Whether the run's points come from a fit (patches, or a preset's fitted points) rather than
// from typed or detected points.
bool UsesFit(const TSettings& settings);

// Before any work: every patch lies inside each input that is a regular file, as its header gives
// its size; EUsage naming the input and the patch otherwise. Inputs that cannot be read, and
// streams, which can be read only once, are left to fail or be checked when they are read.
void CheckPatchesInsideInputs(const TSettings& settings, const std::vector<std::string>& inputs);

// Measures the patches on the picture, fits both models and keeps the fit in the outcome, with the
// points (rounded on the picture's scale) of the command's model; for additive and multiplicative,
// the estimate from those points unrounded. A preset's fitted points are taken as they are. fit
// gives no estimate. Throws EPatchError for a patch outside the picture and EFitError when the
// command's model cannot be fitted.
std::optional<removal::TCorrection> FitAndEstimate(const TSettings& settings, const formats::TPicture& picture,
                                                   const removal::TLight& light, TOutcome& outcome);

}  // namespace detint::cli
