// UTF-8 checks for printing file names, which are bytes and need not be UTF-8.
#include "cli/utf8.h"

#include <cstdio>

namespace detint::cli {

// Decodes UTF-8 one sequence at a time under strict rules, and builds on that a whole-string check
// and an escaper for terminal output. Both walk the text by the returned length and take 0 to mean
// a bad byte. The caller keeps at below text.size(), because the lead byte is read before the size
// is consulted.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t at, std::uint32_t& codePoint) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  std::size_t length;
  std::uint32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its continuation bytes are read.
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(at + k) & 0x3Fu);
  }
  // The minimum catches overlong forms: C0 AF decodes to 0x2F, which is below 0x80.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

bool IsUtf8(const std::string& text) {
  std::uint32_t codePoint;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = Utf8SequenceAt(text, at, codePoint);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string HexBytes(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    // Plain char may be signed, and a negative value would index before kDigits.
    const auto c = static_cast<unsigned char>(ch);
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

std::string ForTerminal(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto escape = [&](unsigned char c) {
    char buffer[5];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
    out += buffer;
  };
  std::uint32_t codePoint;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = Utf8SequenceAt(text, at, codePoint);
    if (n == 0) {
      escape(static_cast<unsigned char>(text[at]));
      // Advancing by one byte lets decoding resume at once: C3 41 comes out as \xc3A.
      ++at;
      continue;
    }
    if (codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint < 0xA0)) {
      // A C1 control takes two bytes, so U+0085 becomes \xc2\x85.
      for (std::size_t k = 0; k < n; ++k) escape(static_cast<unsigned char>(text[at + k]));
    } else if (codePoint == '\\') {
      out += "\\\\";
    } else {
      out.append(text, at, n);
    }
    at += n;
  }
  return out;
}

}  // namespace detint::cli
