// Points on a picture's scale: levels 0..255 of 8-bit pictures and samples 0..65535 of 16-bit
// ones, a level L standing for the sample 257 x L.
#pragma once

#include <array>
#include <cstdint>

#include "base/exception.h"
#include "colour/raster.h"

namespace detint::removal {

// Red, green and blue, as levels 0..255 or as 16-bit samples.
using TLevels = std::array<std::int32_t, 3>;

// A level too far out of range to stand for a 16-bit sample (257 x L beyond a 32-bit integer).
class EScaleError : public Exception {
 public:
  explicit EScaleError(std::int32_t level);
  std::int32_t Level() const { return level_; }

 private:
  std::int32_t level_;
};

// Points given on one scale (8: levels, 16: samples) on another: a level L is the sample 257 x L,
// a sample s the level s / 257 rounded (never a tie, 257 being odd). Throws EScaleError for the
// first level, in the order given, that cannot stand for a sample.
TLevels OnScale(const TLevels& points, int from, int to);
// The white point's three, then the black point's.
TPoints OnScale(const TPoints& points, int from, int to);

}  // namespace detint::removal
