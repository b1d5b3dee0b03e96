// The 8-bit level a 16-bit sample stands for.
#pragma once

#include <cstdint>

namespace detint {

// The level nearest the 16-bit sample s: s / 257 rounded, never a tie (257 being odd). Every
// reduction of 16-bit samples to 8 bits and every level shown for a 16-bit sample is this one.
constexpr std::uint8_t LevelOfSample16(std::uint32_t s) { return static_cast<std::uint8_t>((s + 128) / 257); }

}  // namespace detint
