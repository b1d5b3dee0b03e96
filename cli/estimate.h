// The points and the estimate of one picture of a run of detint-cli.
#pragma once

#include <functional>

#include "cli/outcome.h"
#include "cli/settings.h"
#include "removal/correction.h"
#include "removal/light.h"

namespace detint::cli {

// Settles the points: detected (by detect, on the picture's scale) where they are not typed,
// typed ones brought to the picture's scale.
void SettlePoints(const TSettings& settings, TOutcome& outcome, const std::function<TPoints()>& detect);

// The estimate from the outcome's points on the picture's scale, in the picture's light, each
// result kept in the outcome as soon as the estimate reports it, so that a failure shows how far
// it got.
removal::TCorrection Estimate(const TSettings& settings, const removal::TLight& light, TOutcome& outcome);

// The same from points' light (absolute, as LevelToLum gives it), as a fit gives them, unrounded.
removal::TCorrection EstimateFromLight(const TSettings& settings, removal::TRemovalKind kind, const TPointLight& points,
                                       const removal::TLight& light, TOutcome& outcome);

}  // namespace detint::cli
