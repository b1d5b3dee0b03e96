// Size arithmetic of pixel storage, checked before anything is allocated.
#pragma once

#include <cstdint>

namespace detint {

// The bytes of one stored row: width pixels of bitsPerPixel bits, padded to a multiple of 4 bytes.
// Exact for every width below 2^32 and up to 32 bits per pixel.
constexpr std::uint64_t RowStride(std::uint64_t width, unsigned bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

// Whether a × b stays within limit, decided without overflowing.
constexpr bool ProductWithin(std::uint64_t a, std::uint64_t b, std::uint64_t limit) { return a == 0 || b <= limit / a; }

}  // namespace detint
