// Text to number and number to text, as the window's fields convert them.
#pragma once

#include <cstdint>
#include <string>

#include "colour/errors.h"

namespace detint {

// A field text that does not convert.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The number format of the user's regional settings that the conversions depend on.
struct TFormatSettings {
  std::string DecimalSeparator = ".";
};

// The user's regional number format (LC_NUMERIC of the environment), read afresh at each call so
// that a change of settings applies to the next conversion.
TFormatSettings UserFormatSettings();

// A point field's text to a signed 32-bit integer: spaces, a sign, then decimal digits or a
// hexadecimal number with the prefix "$", "x", "X", "0x" or "0X", and nothing after.
// Anything else raises EConvertError "''<text>'' は整数ではありません".
std::int32_t StrToInt(const std::string& text);

// A display parameter field's text to a double: spaces, a sign, digits with the regional decimal
// separator or a point, an optional exponent, spaces. Anything else, or a value beyond the extended range,
// raises EConvertError "'<text>' は浮動小数点数ではありません"; a value beyond the double range
// raises EOverflow.
double StrToFloat(const std::string& text, const TFormatSettings& settings);
double StrToFloat(const std::string& text);

// Plain decimal text: no leading zeros, "-" before a negative value, no grouping.
std::string IntToStr(std::int64_t value);

}  // namespace detint
