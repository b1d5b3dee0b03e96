// The x86 variants of the 8-bit table row loop: 64-byte byte permutes (AVX-512 VBMI) and 32-byte
// shuffles (AVX2), each compiled for its instructions alone and run only where the processor has them.
#include "colour/table_kernels.h"

#ifdef DETINT_KERNELS_X86

#include <immintrin.h>

#include <array>

#define DETINT_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define DETINT_AVX2_TARGET __attribute__((target("avx2")))

namespace detint::table_kernels {

namespace {

// One channel's 256-entry table in four registers of 64 entries.
struct TTable64 {
  __m512i q[4];
};

DETINT_AVX512_TARGET TTable64 LoadTable(const std::uint8_t* t) {
  TTable64 r;
  for (int k = 0; k < 4; ++k) r.q[k] = _mm512_loadu_si512(t + 64 * k);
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
DETINT_AVX512_TARGET __m512i Lookup(__m512i v, __mmask64 lanes, __mmask64 top, const TTable64& t) {
  const __m512i lo = _mm512_maskz_permutex2var_epi8(_kandn_mask64(top, lanes), t.q[0], v, t.q[1]);
  const __m512i hi = _mm512_maskz_permutex2var_epi8(_kand_mask64(top, lanes), t.q[2], v, t.q[3]);
  return _mm512_or_si512(lo, hi);
}

// One channel's 256-entry table for lookups with 16-entry byte shuffles, in each half of the
// register. A shuffle gives entry (index & 15), or 0 where index bit 7 is set. Step i of a half
// shuffles with index (level - 16 i), which keeps bit 7 clear exactly for the levels at or above
// 16 i within the half; so a level of high nibble h collects steps 0..h, and the steps hold the
// differences (xor) of successive 16-entry rows, whose running xor gives back row h.
struct TTable16 {
  __m256i low[8], high[8];
};

DETINT_AVX2_TARGET TTable16 LoadShuffleTable(const std::uint8_t* t) {
  TTable16 r;
  for (int half = 0; half < 2; ++half) {
    for (int i = 0; i < 8; ++i) {
      const std::uint8_t* row = t + 128 * half + 16 * i;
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
DETINT_AVX2_TARGET __m256i ChannelLanes(int k, int c) {
  alignas(32) std::uint8_t m[32];
  for (int q = 0; q < 32; ++q) m[q] = (2 * k + q) % 3 == c ? 0xFF : 0;
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

// Per lane, x1 where m1 is set, else x2 where m2 is set, else x0.
DETINT_AVX2_TARGET inline __m256i Pick(__m256i x0, __m256i x1, __m256i x2, __m256i m1, __m256i m2) {
  return _mm256_blendv_epi8(_mm256_blendv_epi8(x0, x1, m1), x2, m2);
}

}  // namespace

bool HasByteLookup() {
  static const bool has =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  return has;
}

bool HasShuffleLookup() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

namespace {

template <int Stride, TFourth Fourth>
DETINT_AVX512_TARGET void MapBytes64(const TRowMaps<std::uint8_t>& maps, const std::uint8_t* src, std::uint8_t* dst,
                                     std::size_t n, std::uint8_t fourth) {
  constexpr int kVectors = Stride == 3 ? 3 : 1;
  constexpr std::size_t kPixels = 64 * kVectors / Stride;
  const TTable64 t0 = LoadTable(maps[0]);
  const TTable64 t1 = LoadTable(maps[1]);
  const TTable64 t2 = LoadTable(maps[2]);
  static constexpr std::uint64_t lane0[3] = {LaneMask<Stride>(0, 0), LaneMask<Stride>(64, 0), LaneMask<Stride>(128, 0)};
  static constexpr std::uint64_t lane1[3] = {LaneMask<Stride>(0, 1), LaneMask<Stride>(64, 1), LaneMask<Stride>(128, 1)};
  static constexpr std::uint64_t lane2[3] = {LaneMask<Stride>(0, 2), LaneMask<Stride>(64, 2), LaneMask<Stride>(128, 2)};
  constexpr std::uint64_t laneX = LaneMask<Stride>(0, 3);
  const __m512i x = _mm512_set1_epi8(static_cast<char>(fourth));
  std::size_t k = 0;
  for (; k + kPixels <= n; k += kPixels, src += kPixels * Stride, dst += kPixels * Stride) {
    __m512i v[kVectors];
    for (int m = 0; m < kVectors; ++m) v[m] = _mm512_loadu_si512(src + 64 * m);
    for (int m = 0; m < kVectors; ++m) {
      const __mmask64 top = _mm512_movepi8_mask(v[m]);
      __m512i out = _mm512_or_si512(Lookup(v[m], lane0[m], top, t0), Lookup(v[m], lane1[m], top, t1));
      out = _mm512_or_si512(out, Lookup(v[m], lane2[m], top, t2));
      if constexpr (Stride == 4) out = _mm512_mask_mov_epi8(out, laneX, Fourth == TFourth::Copied ? v[m] : x);
      _mm512_storeu_si512(dst + 64 * m, out);
    }
  }
  MapSamplesPlain<Stride, Fourth>(maps, src, dst, n - k, fourth);
}

}  // namespace

template <int Stride, TFourth Fourth>
void MapBytesAvx512(const TRowMaps<std::uint8_t>& maps, const std::uint8_t* src, std::uint8_t* dst, std::size_t n,
                    std::uint8_t fourth) {
  MapBytes64<Stride, Fourth>(maps, src, dst, n, fourth);
}

template void MapBytesAvx512<3, TFourth::Copied>(const TRowMaps<std::uint8_t>&, const std::uint8_t*, std::uint8_t*,
                                                 std::size_t, std::uint8_t);
template void MapBytesAvx512<4, TFourth::Copied>(const TRowMaps<std::uint8_t>&, const std::uint8_t*, std::uint8_t*,
                                                 std::size_t, std::uint8_t);
template void MapBytesAvx512<4, TFourth::Set>(const TRowMaps<std::uint8_t>&, const std::uint8_t*, std::uint8_t*,
                                              std::size_t, std::uint8_t);

// In every lane the three vectors of a step hold the three channels, one each, so blends gather a
// vector of channel-0 bytes, one of channel 1 and one of channel 2 (each in its own lane order);
// each is looked up in its table, and the same blends put the results back.
DETINT_AVX2_TARGET void MapBytesAvx2(const TRowMaps<std::uint8_t>& maps, const std::uint8_t* src, std::uint8_t* dst,
                                     std::size_t n) {
  const TTable16 t0 = LoadShuffleTable(maps[0]);
  const TTable16 t1 = LoadShuffleTable(maps[1]);
  const TTable16 t2 = LoadShuffleTable(maps[2]);
  __m256i lanes[3][3];  // [channel][vector]
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) lanes[c][k] = ChannelLanes(k, c);
  }
  std::size_t k = 0;
  for (; k + 32 <= n; k += 32, src += 96, dst += 96) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
    const __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 64));
    const __m256i a = ShuffleLookup(Pick(x0, x1, x2, lanes[0][1], lanes[0][2]), t0);
    const __m256i b = ShuffleLookup(Pick(x0, x1, x2, lanes[1][1], lanes[1][2]), t1);
    const __m256i c = ShuffleLookup(Pick(x0, x1, x2, lanes[2][1], lanes[2][2]), t2);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), Pick(a, b, c, lanes[1][0], lanes[2][0]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), Pick(a, b, c, lanes[1][1], lanes[2][1]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 64), Pick(a, b, c, lanes[1][2], lanes[2][2]));
  }
  MapSamplesPlain<3>(maps, src, dst, n - k);
}

}  // namespace detint::table_kernels

#endif  // DETINT_KERNELS_X86
