// UTF-8 checks for printing file names, which are bytes and need not be UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace detint::cli {

// The length of the well-formed UTF-8 sequence starting at text[at] (1 to 4), with its code point
// in codePoint; 0 when the bytes there are not well-formed (overlong forms, surrogates and code
// points above U+10FFFF included).
std::size_t Utf8SequenceAt(const std::string& text, std::size_t at, std::uint32_t& codePoint);

// Whether the whole text is well-formed UTF-8.
bool IsUtf8(const std::string& text);

// The bytes as lower-case hexadecimal digits, two per byte.
std::string HexBytes(const std::string& bytes);

// The text with every character a terminal could act on written as \xHH: C0 and C1 control
// characters, DEL, and bytes that are not well-formed UTF-8. A backslash is written as \\ so that
// the escapes cannot be confused with a name's own characters.
std::string ForTerminal(const std::string& text);

}  // namespace detint::cli
