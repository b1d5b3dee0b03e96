// A 16-bit sample as the text of its level.
#include "cli/scales.h"

namespace detint::cli {

namespace {

// a / b rounded down, for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); }

}  // namespace

std::string SampleLevelText(std::int32_t sample) {
  const std::int64_t hundredths = FloorDiv(200 * std::int64_t{sample} + 257, 514);
  const std::int64_t whole = FloorDiv(hundredths, 100);
  std::int64_t fraction = hundredths - whole * 100;
  std::string text;
  if (hundredths < 0 && fraction != 0) {
    text = "-" + std::to_string(-(whole + 1));
    fraction = 100 - fraction;
  } else {
    text = std::to_string(whole);
  }
  if (fraction != 0) {
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
  }
  return text;
}

}  // namespace detint::cli
