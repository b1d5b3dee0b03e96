// The inner loop of the level bounds over runs of interleaved samples held in memory; level_bounds
// chooses it by layout. (Rows are mapped through level tables by MapTableRow of table_rows.h.)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colour/raster.h"
#include "colour/table_rows.h"

namespace detint {

namespace kernel_detail {

// 16 bytes of samples handled as one value, so that the maxima and minima compile to vector
// instructions at any optimisation level that inlines.
template <class Sample>
struct TLanesOf;
template <>
struct TLanesOf<std::uint8_t> {
  using T = std::uint8_t __attribute__((vector_size(16)));
};
template <>
struct TLanesOf<std::uint16_t> {
  using T = std::uint16_t __attribute__((vector_size(16)));
};

}  // namespace kernel_detail

// Folds the per-channel highest and lowest samples of n pixels of Stride samples (1 to 4) into p,
// whose lows start at the depth's largest sample or below. The first Colours samples of a pixel are
// colour: 1, a grey sample standing for all three channels; 3, red, green and blue in Order (blue
// first by default, as BMP rows are). Works on blocks of Stride vectors of 16 bytes, in each of which
// every lane always holds the same sample of a pixel, so the running maxima and minima stay in
// vector registers.
template <int Stride, int Colours = 3, TChannelOrder Order = TChannelOrder::Bgr, class Sample>
inline void AccumulateBounds(const Sample* src, std::size_t n, TPoints& p) {
  static_assert(Stride >= 1 && Stride <= 4 && (Colours == 1 || (Colours == 3 && Stride >= 3)));
  using TLanes = typename kernel_detail::TLanesOf<Sample>::T;
  constexpr std::size_t kLanes = 16 / sizeof(Sample);
  constexpr std::size_t kBlock = kLanes * Stride;  // samples
  TLanes hiV[Stride], loV[Stride];
  for (int m = 0; m < Stride; ++m) {
    hiV[m] = TLanes{};
    loV[m] = ~TLanes{};
  }
  const std::size_t samples = n * Stride;
  std::size_t k = 0;
  for (; k + kBlock <= samples; k += kBlock) {
    for (int m = 0; m < Stride; ++m) {
      TLanes v;
      std::memcpy(&v, src + k + kLanes * m, 16);
      hiV[m] = v > hiV[m] ? v : hiV[m];
      loV[m] = v < loV[m] ? v : loV[m];
    }
  }
  Sample hi[kBlock], lo[kBlock];
  std::memcpy(hi, hiV, sizeof hi);
  std::memcpy(lo, loV, sizeof lo);
  for (std::size_t q = 0; k + q < samples; ++q) {
    hi[q] = std::max(hi[q], src[k + q]);
    lo[q] = std::min(lo[q], src[k + q]);
  }
  constexpr std::size_t kRed = Colours == 1 || Order == TChannelOrder::Rgb ? 0 : 2;
  constexpr std::size_t kGreen = Colours == 1 ? 0 : 1;
  constexpr std::size_t kBlue = Colours == 1 ? 0 : 2 - kRed;
  for (std::size_t q = 0; q < kBlock; q += Stride) {
    p.BR = std::max<int>(p.BR, hi[q + kRed]);
    p.BG = std::max<int>(p.BG, hi[q + kGreen]);
    p.BB = std::max<int>(p.BB, hi[q + kBlue]);
    // Lanes that saw no sample still hold 0 and the largest sample, which change nothing here.
    p.DR = std::min<int>(p.DR, lo[q + kRed]);
    p.DG = std::min<int>(p.DG, lo[q + kGreen]);
    p.DB = std::min<int>(p.DB, lo[q + kBlue]);
  }
}

}  // namespace detint
