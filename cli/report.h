// The results of a run of detint-cli, one picture at a time: as text for people, or as one JSON
// object per picture for scripts.
#pragma once

#include <ostream>
#include <string>

#include "cli/outcome.h"
#include "cli/settings.h"

namespace detint::cli {

// The picture's points, and for a correction its notes and as much of the estimate as was made.
// Nothing for a picture that could not be read.
void PrintText(const TSettings& settings, const TOutcome& outcome, std::ostream& out);

// The same as one line of JSON, with the error of a failed picture.
// extra: more fields, each written as ",\"name\":value", put in before the outcome's "ok".
void PrintJson(const TSettings& settings, const TOutcome& outcome, std::ostream& out, const std::string& extra = {});

}  // namespace detint::cli
