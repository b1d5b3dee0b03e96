// The options a command does not use, refused rather than ignored.
#pragma once

#include "cli/options.h"

namespace detint::cli {

// Throws EUsage naming the first option given that the command, or another option given with it,
// leaves unused, and why.
void RefuseUnused(const TOptions& options);

}  // namespace detint::cli
