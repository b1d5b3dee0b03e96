// The one loop that applies per-channel tables to rows of pixels held in memory, at 8 and 16 bits
// per sample, whatever the channel order, the stride, grey or alpha: every front end and format
// maps its rows through MapTableRow. The processor-specific variants behind it are chosen in
// table_rows.cpp alone; each gives exactly the samples of the plain loop (MapSamplesPlain).
#pragma once

#include <cstddef>
#include <cstdint>

#include "colour/raster.h"
#include "colour/row_map.h"

namespace detint {

// The order of a pixel's colour samples in memory: red first (the pictures libvips reads, TIFF,
// PNG) or blue first (BMP rows).
enum class TChannelOrder : std::uint8_t { Rgb, Bgr };

// How the pixels of a row lie. A source pixel holds three colour samples in `order` (or one, if
// grey: that sample goes through all three tables), then an alpha sample if alpha. A destination
// pixel holds the three mapped colour samples in `order`, then, if alpha, a fourth sample: the
// source's alpha (Copied) or `fourth` (Set, as the unused byte of a 32-bit BMP pixel).
struct TRowLayout {
  TChannelOrder order = TChannelOrder::Rgb;
  bool grey = false;
  bool alpha = false;
  TFourth copied = TFourth::Copied;
  std::uint16_t fourth = 0;

  int SourceStride() const { return (grey ? 1 : 3) + (alpha ? 1 : 0); }
  int DestStride() const { return alpha ? 4 : 3; }
};

// The tables of an 8-bit level map, red, green, blue.
inline TRowMaps<std::uint8_t> RowMapsOf(const TLevelMap& map) {
  return {map.channel[0].data(), map.channel[1].data(), map.channel[2].data()};
}

// Maps `pixels` pixels of src into dst through the tables (red, green, blue: maps[0] for red,
// whatever the order in memory), as `layout` says. Each table holds an entry for every sample
// value (256 or 65536). src and dst may be the same buffer when the strides are equal (not grey);
// they must not otherwise overlap.
void MapTableRow(const TRowMaps<std::uint8_t>& maps, const TRowLayout& layout, const std::uint8_t* src,
                 std::uint8_t* dst, std::size_t pixels);
void MapTableRow(const TRowMaps<std::uint16_t>& maps, const TRowLayout& layout, const std::uint16_t* src,
                 std::uint16_t* dst, std::size_t pixels);

// The same for a whole picture's worth of pixels held in memory: from kSplitPixels pixels on, the
// pixels are split into runs mapped at once on the processor's cores (each sample depends on its
// own pixel alone, so the result is the same). A 16-bit table is far larger than a core's
// first-level cache, so its lookups are bound by each core's own cache and not by memory: two
// cores map noise in about half the time. For callers that hold the whole picture; a loop over rows
// that is already spread over threads (libvips' strips) calls MapTableRow.
inline constexpr std::size_t kSplitPixels = std::size_t{1} << 20;
void MapTableRows(const TRowMaps<std::uint8_t>& maps, const TRowLayout& layout, const std::uint8_t* src,
                  std::uint8_t* dst, std::size_t pixels);
void MapTableRows(const TRowMaps<std::uint16_t>& maps, const TRowLayout& layout, const std::uint16_t* src,
                  std::uint16_t* dst, std::size_t pixels);

// While on, MapTableRow leaves out the 64-byte table lookups (AVX-512 VBMI), which most processors
// lack, and uses what those have: the 32-byte shuffle loop for 3-byte pixels where the processor
// has AVX2, else the portable word loop of colour/row_map.h. For measuring and testing those loops
// on machines that have more. Off at start.
void ForcePortableKernels(bool on);
bool PortableKernelsForced();

}  // namespace detint
