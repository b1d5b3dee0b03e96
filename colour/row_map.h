// The portable loop that maps rows of interleaved 8- or 16-bit samples through per-channel tables,
// whatever the channel order and whatever becomes of a fourth sample.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

namespace detint {

// What a row loop writes as the fourth sample of a 4-sample pixel: the source's (an alpha
// channel), or one value for every pixel (the unused byte of a 32-bit BMP pixel).
enum class TFourth : std::uint8_t { Copied, Set };

// The three tables of a row's colour samples, in the order the samples lie in a pixel (red first
// for the pictures libvips reads, blue first for BMP rows).
template <class Sample>
using TRowMaps = std::array<const Sample*, 3>;

// Maps n pixels of Stride samples (3 or 4) one by one: the reference for the loop below, and its
// tail. src and dst may be the same buffer.
template <int Stride, TFourth Fourth = TFourth::Copied, class Sample>
void MapSamplesPlain(const TRowMaps<Sample>& maps, const Sample* src, Sample* dst, std::size_t n, Sample fourth = 0) {
  static_assert(Stride == 3 || Stride == 4);
  for (std::size_t k = 0; k < n; ++k, src += Stride, dst += Stride) {
    const Sample a = maps[0][src[0]], b = maps[1][src[1]], c = maps[2][src[2]];
    // Read before written, so that a buffer can be mapped in place.
    if constexpr (Stride == 4) dst[3] = Fourth == TFourth::Copied ? src[3] : fourth;
    dst[0] = a;
    dst[1] = b;
    dst[2] = c;
  }
}

namespace row_map_detail {

// Sample At of a block of Stride-sample pixels, mapped (a fourth sample copied or set) and
// shifted to its place in its 64-bit word.
template <int Stride, TFourth Fourth, std::size_t At, class Sample>
std::uint64_t Placed(const TRowMaps<Sample>& maps, const Sample* src, Sample fourth) {
  constexpr std::size_t kChannel = At % Stride;
  constexpr std::size_t kShift = 8 * sizeof(Sample) * (At % (sizeof(std::uint64_t) / sizeof(Sample)));
  if constexpr (kChannel < 3) {
    return std::uint64_t{maps[kChannel][src[At]]} << kShift;
  } else if constexpr (Fourth == TFourth::Copied) {
    return std::uint64_t{src[At]} << kShift;
  } else {
    return std::uint64_t{fourth} << kShift;
  }
}

}  // namespace row_map_detail

// The same samples, put together into 64-bit words that are stored whole: a block of pixels whose
// samples fill whole words (4 RGB or 1 RGBA pixel of 16 bits, 8 RGB or 2 RGBA pixels of 8 bits)
// takes one store per word instead of one per sample, and its unrolled lookups read the samples
// straight from memory. With a table far larger than the first-level cache, as a 16-bit one is,
// the lookups themselves still set the pace (gathers were measured slower on smooth pictures and
// barely faster on noise). A word depends on its own samples alone, so src and dst may be the same
// buffer; they must not otherwise overlap.
template <int Stride, TFourth Fourth = TFourth::Copied, class Sample>
void MapSamples(const TRowMaps<Sample>& maps, const Sample* src, Sample* dst, std::size_t n, Sample fourth = 0) {
  static_assert(Stride == 3 || Stride == 4);
  if constexpr (std::endian::native != std::endian::little) {
    MapSamplesPlain<Stride, Fourth>(maps, src, dst, n, fourth);
  } else {
    constexpr std::size_t kPerWord = sizeof(std::uint64_t) / sizeof(Sample);
    constexpr std::size_t kBlock = std::lcm(kPerWord, static_cast<std::size_t>(Stride));  // samples
    constexpr std::size_t kWords = kBlock / kPerWord;
    const std::size_t blocks = n * Stride / kBlock;
    for (std::size_t k = 0; k < blocks; ++k, src += kBlock, dst += kBlock) {
      // Unrolled at compile time: every channel and shift is a constant. Each word is stored as
      // soon as it is made (a block stored at once would wait on the words going through memory).
      [&]<std::size_t... W>(std::index_sequence<W...>) {
        const auto store = [&]<std::size_t Word, std::size_t... Q>(std::index_sequence<Q...>) {
          const std::uint64_t word =
              (row_map_detail::Placed<Stride, Fourth, Word * kPerWord + Q>(maps, src, fourth) | ...);
          std::memcpy(dst + Word * kPerWord, &word, sizeof word);
        };
        (store.template operator()<W>(std::make_index_sequence<kPerWord>{}), ...);
      }
      (std::make_index_sequence<kWords>{});
    }
    MapSamplesPlain<Stride, Fourth>(maps, src, dst, n - blocks * kBlock / Stride, fourth);
  }
}

}  // namespace detint
