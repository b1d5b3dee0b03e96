// A minimal JSON writer for detint-cli's one-object-per-picture output.
#pragma once

#include <string>

namespace detint::cli {

// The text as a JSON string literal, quotes included. UTF-8 passes through unchanged.
std::string JsonString(const std::string& text);

}  // namespace detint::cli
