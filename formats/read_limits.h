// What a picture may cost: the most pixels, and the memory a picture read whole may take.
#pragma once

#include <cstdint>

namespace detint::formats {

// The most pixels a picture may have unless --max-pixels says otherwise: what the counts of the
// passes over a file hold.
inline constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 32;

// What a picture may cost, checked from its header before it is decoded.
struct TReadLimits {
  std::uint64_t maxPixels = kDefaultMaxPixels;
  // The bytes of memory a picture read whole may take now; none, or 0 from it, for unknown.
  std::uint64_t (*availableMemory)() = nullptr;
  // How many pictures are read at the same time (--jobs), sharing that memory.
  std::uint64_t picturesAtOnce = 1;
};

// Throws EFormatError, giving the size, for a picture of width x height pixels with more pixels
// than limits.maxPixels, or, when it is read whole and held as `heldBytes` bytes, more than the
// memory available.
void CheckPictureSize(std::uint64_t width, std::uint64_t height, std::uint64_t heldBytes, bool whole,
                      const TReadLimits& limits);

}  // namespace detint::formats
