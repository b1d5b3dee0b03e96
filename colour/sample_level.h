// The 8-bit level a 16-bit sample stands for.
#pragma once

namespace detint {

// The level nearest the 16-bit sample s: s / 257 rounded, never a tie (257 being odd). Every
// reduction of 16-bit samples to 8 bits and every level shown for a 16-bit sample is this one. An
// estimated colour beyond 0..65535 gives a level beyond 0..255 the same way (the quotient taken
// towards zero).
constexpr int LevelOfSample16(int s) { return (s + 128) / 257; }

}  // namespace detint
