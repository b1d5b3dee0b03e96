// Inner loops over rows of pixels held in memory: level mapping and level bounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "colour/raster.h"

namespace detint {

// Maps n pixels of Stride bytes each (Stride 3: blue, green, red; Stride 4: blue, green, red, x).
// For Stride 4 the fourth byte of each destination pixel is set to xByte.
template <int Stride>
inline void MapRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, const TLevelMap& map,
                   std::uint8_t xByte = 0) {
  static_assert(Stride == 3 || Stride == 4);
  const std::uint8_t* r = map.channel[0].data();
  const std::uint8_t* g = map.channel[1].data();
  const std::uint8_t* b = map.channel[2].data();
  for (std::size_t k = 0; k < n; ++k, src += Stride, dst += Stride) {
    dst[0] = b[src[0]];
    dst[1] = g[src[1]];
    dst[2] = r[src[2]];
    if constexpr (Stride == 4) dst[3] = xByte;
  }
}

// Folds the per-channel highest and lowest levels of n pixels of Stride bytes (blue, green, red
// first) into p. Works on blocks of 16 pixels so that the compiler can keep the running
// maxima and minima in vector registers.
template <int Stride>
inline void AccumulateBounds(const std::uint8_t* src, std::size_t n, TPoints& p) {
  static_assert(Stride == 3 || Stride == 4);
  constexpr std::size_t kBlock = 16 * Stride;
  std::uint8_t hi[kBlock], lo[kBlock];
  std::fill(hi, hi + kBlock, 0);
  std::fill(lo, lo + kBlock, 255);
  const std::size_t bytes = n * Stride;
  std::size_t k = 0;
  for (; k + kBlock <= bytes; k += kBlock) {
    for (std::size_t q = 0; q < kBlock; ++q) {
      hi[q] = std::max(hi[q], src[k + q]);
      lo[q] = std::min(lo[q], src[k + q]);
    }
  }
  for (std::size_t q = 0; k + q < bytes; ++q) {
    hi[q] = std::max(hi[q], src[k + q]);
    lo[q] = std::min(lo[q], src[k + q]);
  }
  for (std::size_t q = 0; q < kBlock; q += Stride) {
    p.BB = std::max<int>(p.BB, hi[q]);
    p.BG = std::max<int>(p.BG, hi[q + 1]);
    p.BR = std::max<int>(p.BR, hi[q + 2]);
    // Lanes that saw no byte still hold 0 and 255, which change nothing here.
    p.DB = std::min<int>(p.DB, lo[q]);
    p.DG = std::min<int>(p.DG, lo[q + 1]);
    p.DR = std::min<int>(p.DR, lo[q + 2]);
  }
}

}  // namespace detint
