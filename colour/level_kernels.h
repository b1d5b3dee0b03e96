// The inner loop of the level bounds over rows of pixels held in memory. (Rows are mapped through
// level tables by MapTableRow of colour/table_rows.h.)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colour/raster.h"

namespace detint {

namespace kernel_detail {

// 16 bytes handled as one value, so that the byte maxima and minima compile to vector
// instructions at any optimisation level that inlines.
using TBytes16 = std::uint8_t __attribute__((vector_size(16)));

}  // namespace kernel_detail

// Folds the per-channel highest and lowest levels of n pixels of Stride bytes (blue, green, red
// first) into p. Works on blocks of 16 pixels, Stride vectors of 16 bytes, in each of which every
// lane always holds the same channel, so the running maxima and minima stay in vector registers.
template <int Stride>
inline void AccumulateBounds(const std::uint8_t* src, std::size_t n, TPoints& p) {
  static_assert(Stride == 3 || Stride == 4);
  using kernel_detail::TBytes16;
  constexpr std::size_t kBlock = 16 * Stride;
  TBytes16 hiV[Stride], loV[Stride];
  for (int m = 0; m < Stride; ++m) {
    hiV[m] = TBytes16{};
    loV[m] = ~TBytes16{};
  }
  const std::size_t bytes = n * Stride;
  std::size_t k = 0;
  for (; k + kBlock <= bytes; k += kBlock) {
    for (int m = 0; m < Stride; ++m) {
      TBytes16 v;
      std::memcpy(&v, src + k + 16 * m, 16);
      hiV[m] = v > hiV[m] ? v : hiV[m];
      loV[m] = v < loV[m] ? v : loV[m];
    }
  }
  std::uint8_t hi[kBlock], lo[kBlock];
  std::memcpy(hi, hiV, kBlock);
  std::memcpy(lo, loV, kBlock);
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
