// Inner loops over rows of pixels held in memory: level mapping and level bounds.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colour/raster.h"
#include "colour/row_map.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define DETINT_KERNELS_AVX512 1
#endif

namespace detint {

namespace kernel_detail {

inline std::atomic<bool> portableForced{false};

// The tables in the order of a pixel's bytes: blue, green, red.
inline TRowMaps<std::uint8_t> BytesOrder(const TLevelMap& map) {
  return {map.channel[2].data(), map.channel[1].data(), map.channel[0].data()};
}

// Plain per-byte lookups; the reference for the other loops, and the tail of the vector loops.
template <int Stride>
inline void MapRowScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, const TLevelMap& map,
                         std::uint8_t xByte) {
  MapSamplesPlain<Stride, TFourth::Set>(BytesOrder(map), src, dst, n, xByte);
}

// The portable loop that the 16-bit rows use too: 64-bit words put together from the lookups.
template <int Stride>
inline void MapRowWords(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, const TLevelMap& map,
                        std::uint8_t xByte) {
  MapSamples<Stride, TFourth::Set>(BytesOrder(map), src, dst, n, xByte);
}

#ifdef DETINT_KERNELS_AVX512

#define DETINT_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Whether this processor has the byte permutes that the vector mapping needs (and the system
// saves the registers they use).
inline bool HasByteLookup() {
  static const bool has =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  return has;
}

// One channel's 256-entry table in four registers of 64 entries.
struct TTable64 {
  __m512i q[4];
};

DETINT_AVX512_TARGET inline TTable64 LoadTable(const std::array<std::uint8_t, 256>& t) {
  TTable64 r;
  for (int k = 0; k < 4; ++k) r.q[k] = _mm512_loadu_si512(t.data() + 64 * k);
  return r;
}

// The bit mask of the lanes of a 64-byte vector that hold channel byte c of a pixel, when the
// vector starts at byte offset `start` of a run of Stride-byte pixels.
template <int Stride>
constexpr std::uint64_t LaneMask(int start, int c) {
  std::uint64_t m = 0;
  for (int q = 0; q < 64; ++q) {
    if ((start + q) % Stride == c) m |= std::uint64_t{1} << q;
  }
  return m;
}

// Looks up the lanes of v selected by `lanes` in table t; other lanes are 0. Index bit 7 picks
// the half of the table, bits 0..6 the entry within the half.
DETINT_AVX512_TARGET inline __m512i Lookup(__m512i v, __mmask64 lanes, __mmask64 top, const TTable64& t) {
  const __m512i lo = _mm512_maskz_permutex2var_epi8(_kandn_mask64(top, lanes), t.q[0], v, t.q[1]);
  const __m512i hi = _mm512_maskz_permutex2var_epi8(_kand_mask64(top, lanes), t.q[2], v, t.q[3]);
  return _mm512_or_si512(lo, hi);
}

// 64 pixels (three vectors) per step for Stride 3, 16 pixels (one vector) for Stride 4; the
// remainder goes through the scalar loop.
template <int Stride>
DETINT_AVX512_TARGET void MapRowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, const TLevelMap& map,
                                       std::uint8_t xByte) {
  constexpr int kVectors = Stride == 3 ? 3 : 1;
  constexpr std::size_t kPixels = 64 * kVectors / Stride;
  const TTable64 red = LoadTable(map.channel[0]);
  const TTable64 green = LoadTable(map.channel[1]);
  const TTable64 blue = LoadTable(map.channel[2]);
  static constexpr std::uint64_t laneB[3] = {LaneMask<Stride>(0, 0), LaneMask<Stride>(64, 0), LaneMask<Stride>(128, 0)};
  static constexpr std::uint64_t laneG[3] = {LaneMask<Stride>(0, 1), LaneMask<Stride>(64, 1), LaneMask<Stride>(128, 1)};
  static constexpr std::uint64_t laneR[3] = {LaneMask<Stride>(0, 2), LaneMask<Stride>(64, 2), LaneMask<Stride>(128, 2)};
  constexpr std::uint64_t laneX = LaneMask<Stride>(0, 3);
  const __m512i x = _mm512_set1_epi8(static_cast<char>(xByte));
  std::size_t k = 0;
  for (; k + kPixels <= n; k += kPixels, src += kPixels * Stride, dst += kPixels * Stride) {
    __m512i v[kVectors];
    for (int m = 0; m < kVectors; ++m) v[m] = _mm512_loadu_si512(src + 64 * m);
    for (int m = 0; m < kVectors; ++m) {
      const __mmask64 top = _mm512_movepi8_mask(v[m]);
      __m512i out = _mm512_or_si512(Lookup(v[m], laneB[m], top, blue), Lookup(v[m], laneG[m], top, green));
      out = _mm512_or_si512(out, Lookup(v[m], laneR[m], top, red));
      if constexpr (Stride == 4) out = _mm512_mask_mov_epi8(out, laneX, x);
      _mm512_storeu_si512(dst + 64 * m, out);
    }
  }
  MapRowScalar<Stride>(src, dst, n - k, map, xByte);
}

#endif  // DETINT_KERNELS_AVX512

#ifdef DETINT_KERNELS_AVX512

#define DETINT_AVX2_TARGET __attribute__((target("avx2")))

// Whether this processor has the 32-byte shuffles of the second vector mapping.
inline bool HasShuffleLookup() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// One channel's 256-entry table for lookups with 16-entry byte shuffles, in each half of the
// register. A shuffle gives entry (index & 15), or 0 where index bit 7 is set. Step i of a half
// shuffles with index (level - 16 i), which keeps bit 7 clear exactly for the levels at or above
// 16 i within the half; so a level of high nibble h collects steps 0..h, and the steps hold the
// differences (xor) of successive 16-entry rows, whose running xor gives back row h.
struct TTable16 {
  __m256i low[8], high[8];
};

DETINT_AVX2_TARGET inline TTable16 LoadShuffleTable(const std::array<std::uint8_t, 256>& t) {
  TTable16 r;
  for (int half = 0; half < 2; ++half) {
    for (int i = 0; i < 8; ++i) {
      const std::uint8_t* row = t.data() + 128 * half + 16 * i;
      alignas(16) std::uint8_t step[16];
      for (int l = 0; l < 16; ++l) step[l] = static_cast<std::uint8_t>(row[l] ^ (i > 0 ? row[l - 16] : 0));
      const __m256i v = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(step)));
      (half == 0 ? r.low : r.high)[i] = v;
    }
  }
  return r;
}

// Looks up all 32 bytes of v in t: the lower and upper half of the table separately, then each
// lane takes the half its bit 7 selects.
DETINT_AVX2_TARGET inline __m256i ShuffleLookup(__m256i v, const TTable16& t) {
  const __m256i sixteen = _mm256_set1_epi8(16);
  __m256i a = v;
  __m256i b = _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80)));
  __m256i low = _mm256_shuffle_epi8(t.low[0], a);
  __m256i high = _mm256_shuffle_epi8(t.high[0], b);
#pragma GCC unroll 8
  for (int i = 1; i < 8; ++i) {
    a = _mm256_sub_epi8(a, sixteen);
    b = _mm256_sub_epi8(b, sixteen);
    low = _mm256_xor_si256(low, _mm256_shuffle_epi8(t.low[i], a));
    high = _mm256_xor_si256(high, _mm256_shuffle_epi8(t.high[i], b));
  }
  return _mm256_blendv_epi8(low, high, v);
}

// Lanes of 32-byte vector k (0..2) of a 96-byte run of 3-byte pixels that hold channel byte c:
// lane q holds channel (32 k + q) mod 3 = (2 k + q) mod 3.
DETINT_AVX2_TARGET inline __m256i ChannelLanes(int k, int c) {
  alignas(32) std::uint8_t m[32];
  for (int q = 0; q < 32; ++q) m[q] = (2 * k + q) % 3 == c ? 0xFF : 0;
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

// Per lane, x1 where m1 is set, else x2 where m2 is set, else x0.
DETINT_AVX2_TARGET inline __m256i Pick(__m256i x0, __m256i x1, __m256i x2, __m256i m1, __m256i m2) {
  return _mm256_blendv_epi8(_mm256_blendv_epi8(x0, x1, m1), x2, m2);
}

// 32 pixels (three vectors) per step of 3-byte pixels. In every lane the three vectors hold the
// three channels, one each, so blends gather a vector of blue bytes, one of green and one of red
// (each in its own lane order); each is looked up in its table, and the same blends put the
// results back. The remainder goes through the scalar loop.
DETINT_AVX2_TARGET inline void MapRowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t n,
                                          const TLevelMap& map) {
  const TTable16 red = LoadShuffleTable(map.channel[0]);
  const TTable16 green = LoadShuffleTable(map.channel[1]);
  const TTable16 blue = LoadShuffleTable(map.channel[2]);
  __m256i lanes[3][3];  // [channel: blue, green, red][vector]
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) lanes[c][k] = ChannelLanes(k, c);
  }
  std::size_t k = 0;
  for (; k + 32 <= n; k += 32, src += 96, dst += 96) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
    const __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 64));
    const __m256i b = ShuffleLookup(Pick(x0, x1, x2, lanes[0][1], lanes[0][2]), blue);
    const __m256i g = ShuffleLookup(Pick(x0, x1, x2, lanes[1][1], lanes[1][2]), green);
    const __m256i r = ShuffleLookup(Pick(x0, x1, x2, lanes[2][1], lanes[2][2]), red);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), Pick(b, g, r, lanes[1][0], lanes[2][0]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), Pick(b, g, r, lanes[1][1], lanes[2][1]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 64), Pick(b, g, r, lanes[1][2], lanes[2][2]));
  }
  MapRowScalar<3>(src, dst, n - k, map, 0);
}

#endif  // DETINT_KERNELS_AVX512

// 16 bytes handled as one value, so that the byte maxima and minima compile to vector
// instructions at any optimisation level that inlines.
using TBytes16 = std::uint8_t __attribute__((vector_size(16)));

}  // namespace kernel_detail

// While on, MapRow leaves out the 64-byte table lookups (AVX-512 VBMI), which most processors
// lack, and uses what those have: the 32-byte shuffle loop for 3-byte pixels where the processor
// has AVX2, else the portable word loop of colour/row_map.h (the one 16-bit rows use). For
// measuring and testing those loops on machines that have more. Off at start.
inline void ForcePortableKernels(bool on) { kernel_detail::portableForced.store(on, std::memory_order_relaxed); }
inline bool PortableKernelsForced() { return kernel_detail::portableForced.load(std::memory_order_relaxed); }

// Maps n pixels of Stride bytes each (Stride 3: blue, green, red; Stride 4: blue, green, red, x).
// For Stride 4 the fourth byte of each destination pixel is set to xByte. Uses 64-byte table
// lookups where the processor has them (unless ForcePortableKernels is on), else for Stride 3
// 16-entry shuffles where it has AVX2, else 64-bit words put together from plain lookups; all
// give the same bytes as the plain loop.
template <int Stride>
inline void MapRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, const TLevelMap& map,
                   std::uint8_t xByte = 0) {
  static_assert(Stride == 3 || Stride == 4);
#ifdef DETINT_KERNELS_AVX512
  // Below a few vectors the table loads outweigh the gain.
  if (n >= 256 && !PortableKernelsForced() && kernel_detail::HasByteLookup()) {
    kernel_detail::MapRowAvx512<Stride>(src, dst, n, map, xByte);
    return;
  }
  if constexpr (Stride == 3) {
    if (n >= 256 && kernel_detail::HasShuffleLookup()) {
      kernel_detail::MapRowAvx2(src, dst, n, map);
      return;
    }
  }
#endif
  kernel_detail::MapRowWords<Stride>(src, dst, n, map, xByte);
}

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
