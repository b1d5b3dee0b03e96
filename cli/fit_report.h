// The report of a fit to patches, as text lines and as the "fit" member of the JSON object.
#pragma once

#include <ostream>

#include "cli/outcome.h"
#include "cli/settings.h"

namespace detint::cli {

// Each model's estimate, residuals and left-out patches, which fits better and by how much, and a
// line per patch.
void PrintFitText(const TSettings& settings, const TFitOutcome& fit, std::ostream& out);

// ,"fit":{...}
void PrintFitJson(const TSettings& settings, const TFitOutcome& fit, std::ostream& out);

}  // namespace detint::cli
