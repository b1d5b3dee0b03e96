// Points on the 8-bit level scale and the 16-bit sample scale.
#include "removal/scale.h"

#include <climits>
#include <string>

namespace detint::removal {

namespace {

// a / b rounded down, for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); }

}  // namespace

EScaleError::EScaleError(std::int32_t level)
    : Exception(Tr("the level %1 is too far out of range to stand for a 16-bit sample", level)), level_(level) {}

TLevels OnScale(const TLevels& points, int from, int to) {
  if (from == to) return points;
  TLevels result{};
  for (int k = 0; k < 3; ++k) {
    if (to == 16) {
      // Multiplied in 64 bits so that the range test sees the true product: 8355967 is the largest
      // level that passes.
      const std::int64_t sample = std::int64_t{257} * points[k];
      if (sample < INT32_MIN || sample > INT32_MAX) throw EScaleError(points[k]);
      result[k] = static_cast<std::int32_t>(sample);
    } else {
      // This is s / 257 + 1/2 rounded down, in whole numbers: 128 gives 513 / 514 = 0 and 129
      // gives 515 / 514 = 1. Rounding down also serves negative samples: -129 gives -1.
      result[k] = static_cast<std::int32_t>(FloorDiv(2 * std::int64_t{points[k]} + 257, 514));
    }
  }
  return result;
}

TPoints OnScale(const TPoints& points, int from, int to) {
  // White is converted first, so its levels are the first to be reported.
  const TLevels white = OnScale(TLevels{points.BR, points.BG, points.BB}, from, to);
  const TLevels black = OnScale(TLevels{points.DR, points.DG, points.DB}, from, to);
  return {white[0], white[1], white[2], black[0], black[1], black[2]};
}

}  // namespace detint::removal
