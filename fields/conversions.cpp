// Text to number and number to text, as the window's fields convert them.
#include "fields/conversions.h"

#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace detint {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void NotAnInteger(const std::string& text) {
  throw EConvertError(Tr("'%1' is not an integer", text), TShownIn::Japanese);
}

[[noreturn]] void NotAReal(const std::string& text) {
  throw EConvertError(Tr("'%1' is not a floating-point number", text), TShownIn::Japanese);
}

// The C locale, made once, so that strtold reads "." whatever the process locale is.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

TFormatSettings UserFormatSettings() {
  TFormatSettings settings;
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return settings;  // unknown locale: the C settings
  const char* radix = nl_langinfo_l(RADIXCHAR, user);
  if (radix != nullptr && *radix != '\0') settings.DecimalSeparator = radix;
  freelocale(user);
  return settings;
}

std::int32_t StrToInt(const std::string& text) {
  std::size_t k = 0;
  const std::size_t n = text.size();
  while (k < n && text[k] == ' ') ++k;
  bool negative = false;
  if (k < n && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';

  bool hex = false;
  if (k < n && (text[k] == '$' || text[k] == 'x' || text[k] == 'X')) {
    hex = true;
    ++k;
  } else if (k + 1 < n && text[k] == '0' && (text[k + 1] == 'x' || text[k + 1] == 'X')) {
    hex = true;
    k += 2;
  }
  if (k == n) NotAnInteger(text);

  if (hex) {
    std::uint64_t pattern = 0;
    int significant = 0;
    for (; k < n; ++k) {
      const int d = HexValue(text[k]);
      if (d < 0) NotAnInteger(text);
      if (significant > 0 || d != 0) ++significant;
      if (significant > 8) NotAnInteger(text);
      pattern = pattern * 16 + static_cast<std::uint64_t>(d);
    }
    // The digits form a 32-bit pattern read as a signed number; a minus sign negates it, wrapping
    // the one value whose negation does not fit.
    const std::uint32_t bits = static_cast<std::uint32_t>(pattern);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }

  std::int64_t value = 0;
  for (; k < n; ++k) {
    if (!IsDigit(text[k])) NotAnInteger(text);
    value = value * 10 + (text[k] - '0');
    if (value > 2147483648LL) NotAnInteger(text);
  }
  if (negative) value = -value;
  if (value > 2147483647LL) NotAnInteger(text);
  return static_cast<std::int32_t>(value);
}

double StrToFloat(const std::string& text, const TFormatSettings& settings) {
  const std::string& sep = settings.DecimalSeparator;
  const std::size_t n = text.size();
  std::size_t k = 0;
  while (k < n && text[k] == ' ') ++k;

  // Rebuild the number in the C format for strtold: sign, digits "." digits, "e" exponent.
  std::string canonical;
  if (k < n && (text[k] == '+' || text[k] == '-')) canonical += text[k++];

  std::string whole, fraction;
  while (k < n && IsDigit(text[k])) whole += text[k++];
  // The point is read as the decimal separator in every locale, beside the regional one: the
  // window's own stored texts are written with points, and no thousands separator is accepted, so
  // a point never means anything else.
  bool separator = false;
  for (const std::string& mark : {sep, std::string(".")}) {
    if (mark.empty() || text.compare(k, mark.size(), mark) != 0) continue;
    separator = true;
    k += mark.size();
    while (k < n && IsDigit(text[k])) fraction += text[k++];
    break;
  }
  if (whole.empty() && fraction.empty() && !separator) NotAReal(text);
  canonical += (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction);

  if (k < n && (text[k] == 'e' || text[k] == 'E')) {
    ++k;
    bool expNegative = false;
    if (k < n && (text[k] == '+' || text[k] == '-')) expNegative = text[k++] == '-';
    int exponent = 0;
    // Exponent digits are read while the exponent is below 500; one more digit after that is an error.
    while (k < n && IsDigit(text[k])) {
      if (exponent >= 500) NotAReal(text);
      exponent = exponent * 10 + (text[k++] - '0');
    }
    canonical += std::string("e") + (expNegative ? "-" : "") + std::to_string(exponent);
  }
  while (k < n && text[k] == ' ') ++k;
  if (k != n) NotAReal(text);

  errno = 0;
  const long double value = strtold_l(canonical.c_str(), nullptr, CLocale());
  if (std::isinf(value) || std::fabs(value) > LDBL_MAX) NotAReal(text);
  if (std::fabs(value) > static_cast<long double>(DBL_MAX)) {
    // Values that round to DBL_MAX are still in range; anything beyond overflows the double.
    const long double limit =
        static_cast<long double>(DBL_MAX) +
        (static_cast<long double>(DBL_MAX) - static_cast<long double>(std::nextafter(DBL_MAX, 0.0))) / 2;
    if (std::fabs(value) >= limit) throw EOverflow();
  }
  return static_cast<double>(value);
}

double StrToFloat(const std::string& text) { return StrToFloat(text, UserFormatSettings()); }

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

}  // namespace detint
