// The points and the estimate of one picture of a run of detint-cli, and the removal it gives in
// the forms the pictures need.
#pragma once

#include <functional>
#include <memory>

#include "cli/colour_table_removal.h"
#include "cli/outcome.h"
#include "cli/picture_model.h"
#include "cli/settings.h"
#include "colour/level_table.h"

namespace detint::cli {

// Settles the points: detected (by detect, on the picture's scale) where they are not typed,
// typed ones brought to the picture's scale.
void SettlePoints(const TSettings& settings, TOutcome& outcome, const std::function<TPoints()>& detect);

// The removal of one estimate in the forms the pictures need.
struct TSteps {
  TDecodeStep decode;  // per level and channel; the BMP path evaluates the same steps
  TCorrectStep correct;
  TRemoval removal;                                                // of a BMP picture
  std::function<std::shared_ptr<const TSampleTable16>()> table16;  // for a 16-bit picture
};

// The estimate from the outcome's points on the picture's scale, in the picture's light (model),
// each result kept in the outcome as soon as the estimate reports it, so that a failure shows how
// far it got.
TSteps Estimate(const TSettings& settings, const TPictureModel& model, TOutcome& outcome);

}  // namespace detint::cli
