// Points on the two scales of detint-cli: levels 0..255 of 8-bit pictures and samples 0..65535 of
// 16-bit ones, a level L standing for the sample 257 x L.
#pragma once

#include <cstdint>
#include <string>

#include "cli/settings.h"

namespace detint::cli {

// Points given on one scale (8: levels, 16: samples) on another: a level L is the sample 257 x L,
// a sample s the level s / 257 rounded (never a tie, 257 being odd).
// Throws std::out_of_range for a level too far out of range to stand for a sample.
TLevels OnScale(const TLevels& points, int from, int to);

// A sample of a 16-bit picture as a level 0..255: s / 257 rounded to two decimals (never a tie),
// written without trailing zeros: 65535 -> 255, 32768 -> 127.5, 1000 -> 3.89.
std::string LevelOfSample(std::int32_t sample);

}  // namespace detint::cli
