// A 16-bit sample written as the level it stands for, as the reports show points on that scale.
#pragma once

#include <cstdint>
#include <string>

namespace detint::cli {

// A sample of a 16-bit picture as a level 0..255: s / 257 rounded to two decimals (never a tie),
// written without trailing zeros: 65535 -> 255, 32768 -> 127.5, 1000 -> 3.89.
std::string SampleLevelText(std::int32_t sample);

}  // namespace detint::cli
