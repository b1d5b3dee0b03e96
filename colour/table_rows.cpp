// The table row loop: the one place where the variant for a row is chosen.
#include "colour/table_rows.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "colour/table_kernels.h"

namespace detint {

namespace {

std::atomic<bool> portableForced{false};

// The loops a row can take. Bytes64 and Shuffle32 exist for 8-bit samples on x86 processors that
// have the instructions; Words, the portable loop of row_map.h, everywhere. 16-bit rows always take
// Words: with tables of 65536 entries the lookups set the pace, and AVX-512 and AVX2 gathers of
// them were measured slower on smooth pictures and no faster on noise.
enum class TVariant : std::uint8_t { Bytes64, Shuffle32, Words };

TVariant VariantFor(std::size_t sampleBytes, int stride, std::size_t pixels) {
#ifdef DETINT_KERNELS_X86
  // Below a few vectors the table loads outweigh the gain.
  if (sampleBytes == 1 && pixels >= 256) {
    if (!PortableKernelsForced() && table_kernels::HasByteLookup()) return TVariant::Bytes64;
    if (stride == 3 && table_kernels::HasShuffleLookup()) return TVariant::Shuffle32;
  }
#else
  (void)sampleBytes, (void)stride, (void)pixels;
#endif
  return TVariant::Words;
}

// A grey source: its one colour sample goes through the three tables.
template <class Sample>
void MapGrey(const TRowMaps<Sample>& maps, const TRowLayout& layout, const Sample* src, Sample* dst, std::size_t n) {
  const int step = layout.SourceStride();
  const Sample fourth = static_cast<Sample>(layout.fourth);
  for (std::size_t k = 0; k < n; ++k, src += step) {
    const Sample v = src[0];
    *dst++ = maps[0][v];
    *dst++ = maps[1][v];
    *dst++ = maps[2][v];
    if (layout.alpha) *dst++ = layout.copied == TFourth::Copied ? src[1] : fourth;
  }
}

template <int Stride, TFourth Fourth, class Sample>
void MapColour(const TRowMaps<Sample>& maps, const Sample* src, Sample* dst, std::size_t n, Sample fourth) {
#ifdef DETINT_KERNELS_X86
  if constexpr (sizeof(Sample) == 1) {
    switch (VariantFor(sizeof(Sample), Stride, n)) {
      case TVariant::Bytes64:
        table_kernels::MapBytesAvx512<Stride, Stride == 3 ? TFourth::Copied : Fourth>(maps, src, dst, n, fourth);
        return;
      case TVariant::Shuffle32:
        if constexpr (Stride == 3) {
          table_kernels::MapBytesAvx2(maps, src, dst, n);
          return;
        }
        break;
      case TVariant::Words:
        break;
    }
  }
#endif
  MapSamples<Stride, Fourth>(maps, src, dst, n, fourth);
}

template <class Sample>
void MapRow(const TRowMaps<Sample>& rgb, const TRowLayout& layout, const Sample* src, Sample* dst, std::size_t n) {
  if (n == 0) return;
  const TRowMaps<Sample> maps = layout.order == TChannelOrder::Rgb ? rgb : TRowMaps<Sample>{rgb[2], rgb[1], rgb[0]};
  const Sample fourth = static_cast<Sample>(layout.fourth);
  if (layout.grey) {
    MapGrey(maps, layout, src, dst, n);
  } else if (!layout.alpha) {
    MapColour<3, TFourth::Copied>(maps, src, dst, n, fourth);
  } else if (layout.copied == TFourth::Copied) {
    MapColour<4, TFourth::Copied>(maps, src, dst, n, fourth);
  } else {
    MapColour<4, TFourth::Set>(maps, src, dst, n, fourth);
  }
}

// Whole pixels split into one run per core, each mapped on a thread of its own and the first on
// this one. A run whose thread cannot be started is mapped here too.
template <class Sample>
void MapSplit(const TRowMaps<Sample>& maps, const TRowLayout& layout, const Sample* src, Sample* dst,
              std::size_t pixels) {
  // The count of cores is asked once: the library reads it from the system each time.
  static const std::size_t kCores = std::min<std::size_t>(std::thread::hardware_concurrency(), 8);
  if (pixels < kSplitPixels || kCores < 2) return MapRow(maps, layout, src, dst, pixels);
  const std::size_t cores = kCores;
  const std::size_t run = (pixels + cores - 1) / cores;
  const auto map = [&](std::size_t k) {
    const std::size_t first = k * run;
    if (first >= pixels) return;
    const std::size_t n = std::min(run, pixels - first);
    MapRow(maps, layout, src + first * static_cast<std::size_t>(layout.SourceStride()),
           dst + first * static_cast<std::size_t>(layout.DestStride()), n);
  };
  std::vector<std::thread> threads;
  threads.reserve(cores - 1);
  try {
    for (std::size_t k = 1; k < cores; ++k) threads.emplace_back(map, k);
  } catch (const std::system_error&) {
    // No more threads to be had: the runs left are mapped on this one.
  }
  for (std::size_t k = threads.size() + 1; k < cores; ++k) map(k);
  map(0);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

void MapTableRows(const TRowMaps<std::uint8_t>& maps, const TRowLayout& layout, const std::uint8_t* src,
                  std::uint8_t* dst, std::size_t pixels) {
  MapSplit(maps, layout, src, dst, pixels);
}

void MapTableRows(const TRowMaps<std::uint16_t>& maps, const TRowLayout& layout, const std::uint16_t* src,
                  std::uint16_t* dst, std::size_t pixels) {
  MapSplit(maps, layout, src, dst, pixels);
}

void MapTableRow(const TRowMaps<std::uint8_t>& maps, const TRowLayout& layout, const std::uint8_t* src,
                 std::uint8_t* dst, std::size_t pixels) {
  MapRow(maps, layout, src, dst, pixels);
}

void MapTableRow(const TRowMaps<std::uint16_t>& maps, const TRowLayout& layout, const std::uint16_t* src,
                 std::uint16_t* dst, std::size_t pixels) {
  MapRow(maps, layout, src, dst, pixels);
}

void ForcePortableKernels(bool on) { portableForced.store(on, std::memory_order_relaxed); }

bool PortableKernelsForced() { return portableForced.load(std::memory_order_relaxed); }

}  // namespace detint
