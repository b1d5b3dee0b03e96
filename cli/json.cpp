// A minimal JSON writer for detint-cli's one-object-per-picture output.
#include "cli/json.h"

#include <cstdio>

#include "cli/utf8.h"

namespace detint::cli {

// Builds a JSON string literal by walking the text one UTF-8 sequence at a time and copying,
// escaping or replacing each.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  std::uint32_t codePoint;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = Utf8SequenceAt(text, at, codePoint);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
      // Moving on by a single byte lets a good character right after a stray one be found: FF 41
      // gives U+FFFD, then A.
      ++at;
      continue;
    }
    switch (codePoint) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (codePoint < 0x20 || codePoint == 0x7F) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(codePoint));
          out += buffer;
        } else {
          out.append(text, at, n);
        }
    }
    at += n;
  }
  return out + "\"";
}

}  // namespace detint::cli
