// detint-cli --help.
#pragma once

#include <string>

namespace detint::cli {

// The --help text, in the user's language.
std::string HelpText();

}  // namespace detint::cli
