// Points on the 8-bit level scale and the 16-bit sample scale.
#include "cli/scales.h"

#include <climits>
#include <stdexcept>

namespace detint::cli {

namespace {

// a / b rounded down, for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); }

}  // namespace

TLevels OnScale(const TLevels& points, int from, int to) {
  if (from == to) return points;
  TLevels result{};
  for (int k = 0; k < 3; ++k) {
    if (to == 16) {
      // The product is formed in 64 bits so that it can be checked before narrowing: level 8355967
      // still fits, 8355968 throws.
      const std::int64_t sample = std::int64_t{257} * points[k];
      if (sample < INT32_MIN || sample > INT32_MAX) {
        throw std::out_of_range("the level " + std::to_string(points[k]) +
                                " is too far out of range to stand for a 16-bit sample");
      }
      result[k] = static_cast<std::int32_t>(sample);
    } else {
      // Adding half the divisor before rounding down rounds to the nearest level, below zero too:
      // sample 1000 gives 2257 / 514, so level 4.
      result[k] = static_cast<std::int32_t>(FloorDiv(2 * std::int64_t{points[k]} + 257, 514));
    }
  }
  return result;
}

std::string LevelOfSample(std::int32_t sample) {
  const std::int64_t hundredths = FloorDiv(200 * std::int64_t{sample} + 257, 514);
  const std::int64_t whole = FloorDiv(hundredths, 100);
  std::int64_t fraction = hundredths - whole * 100;
  std::string text;
  // Rounding down leaves a negative number's fraction counted up from the whole below it: sample
  // -1000 gives -389 hundredths, whole -4 and fraction 11, turned here into -3.89.
  if (hundredths < 0 && fraction != 0) {
    text = "-" + std::to_string(-(whole + 1));
    fraction = 100 - fraction;
  } else {
    text = std::to_string(whole);
  }
  if (fraction != 0) {
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    // The first decimal is written even when it is 0, the second only when it is not.
    if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
  }
  return text;
}

}  // namespace detint::cli
