// The processor-specific variants of the table row loop for 8-bit samples, for table_rows.cpp,
// which alone chooses among them, and for the tests that hold each to the plain loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "colour/row_map.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define DETINT_KERNELS_X86 1
#endif

namespace detint::table_kernels {

#ifdef DETINT_KERNELS_X86

// Whether this processor has the 64-byte byte permutes of MapBytesAvx512 (AVX-512 F, BW and VBMI,
// and a system that saves their registers).
bool HasByteLookup();

// Whether it has the 32-byte shuffles of MapBytesAvx2.
bool HasShuffleLookup();

// Maps n pixels of Stride bytes through maps (in the order of a pixel's bytes) with 64-byte table
// lookups, 64 pixels per step for Stride 3 and 16 for Stride 4; the fourth byte of a Stride 4 pixel
// is copied or set to `fourth`. The remainder goes through the plain loop. Instantiated for
// <3, Copied>, <4, Copied> and <4, Set>.
template <int Stride, TFourth Fourth>
void MapBytesAvx512(const TRowMaps<std::uint8_t>& maps, const std::uint8_t* src, std::uint8_t* dst, std::size_t n,
                    std::uint8_t fourth);

// Maps n pixels of 3 bytes with 16-entry shuffles, 32 pixels per step.
void MapBytesAvx2(const TRowMaps<std::uint8_t>& maps, const std::uint8_t* src, std::uint8_t* dst, std::size_t n);

#endif  // DETINT_KERNELS_X86

}  // namespace detint::table_kernels
