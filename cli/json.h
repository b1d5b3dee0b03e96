// A minimal JSON writer for detint-cli's one-object-per-picture output.
#pragma once

#include <string>

namespace detint::cli {

// The text as a JSON string literal, quotes included: always valid UTF-8 JSON. Well-formed UTF-8
// passes through, control characters are escaped, and each byte that is not well-formed UTF-8
// becomes U+FFFD.
std::string JsonString(const std::string& text);

}  // namespace detint::cli
