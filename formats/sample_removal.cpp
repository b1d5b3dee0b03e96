// Correcting a picture of 8 or 16 bits per sample with the per-channel table of a removal.
#include "formats/sample_removal.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "colour/table_rows.h"
#include "picture/memory.h"

namespace detint::formats {

namespace {

// Raises the error of the first pixel, columns outer and rows inner, on which a step of the table
// fails; faultAt(i, j) tells a pixel's.
template <class Table, class FaultAt>
void RaiseFirstFault(const TSampleRaster& source, const Table& table, const FaultAt& faultAt) {
  if (table.faultless) return;
  for (int i = 0; i < source.Width(); ++i) {
    for (int j = 0; j < source.Height(); ++j) {
      const TFault fault = faultAt(i, j);
      if (fault != TFault::None) Raise(fault);
    }
  }
}

// A picture's worth of zeroed samples, asking for huge pages before the first touch: a picture's
// worth of fresh small pages costs more in faults than mapping the samples.
std::vector<std::uint16_t> ZeroedSamples(std::size_t count) {
  std::vector<std::uint16_t> samples;
  samples.reserve(count);
  AdviseHugePages(samples.data(), count * sizeof(std::uint16_t));
  samples.resize(count);
  return samples;
}

}  // namespace

TSampleRaster RemoveThroughTable(TSampleRaster source, const TLevelTable& table) {
  RaiseFirstFault(source, table, [&](int i, int j) { return table.FaultOf(source.Pixel(i, j)); });
  return std::move(source).Mapped(table.map);
}

TSampleRaster RemoveThroughTable(TSampleRaster source, const TSampleTable16& table) {
  return RemoveThroughTable(std::move(source), table, std::vector<std::uint16_t>());
}

TSampleRaster RemoveThroughTable(TSampleRaster source, const TSampleTable16& table,
                                 std::vector<std::uint16_t>&& ready) {
  const std::vector<std::uint16_t>& samples = source.Samples16();
  const std::size_t width = static_cast<std::size_t>(source.Width());
  const std::size_t pixels = width * static_cast<std::size_t>(source.Height());
  const int bands = source.Bands();
  const bool grey = source.Grey();
  RaiseFirstFault(source, table, [&](int i, int j) {
    const std::uint16_t* s = &samples[(static_cast<std::size_t>(j) * width + static_cast<std::size_t>(i)) * bands];
    return table.FaultOf(s[0], s[grey ? 0 : 1], s[grey ? 0 : 2]);
  });
  const TRowLayout layout{TChannelOrder::Rgb, grey, source.HasAlpha()};
  const TRowMaps<std::uint16_t> maps{table.map[0].data(), table.map[1].data(), table.map[2].data()};
  if (!grey && source.OwnsSamples()) {
    // RGB(A) samples are mapped where they lie, in the picture's own storage, given up.
    std::vector<std::uint16_t> rgb = source.TakeSamples16();
    MapTableRows(maps, layout, rgb.data(), rgb.data(), pixels);
    return source.WithRgbSamples16(std::move(rgb));
  }
  // The rows mapped into other storage (a grey sample going through the three tables): the
  // storage made ready for it, or else fresh storage.
  const std::size_t count = RemovalSampleCount(source);
  std::vector<std::uint16_t> rgb = ready.size() == count ? std::move(ready) : ZeroedSamples(count);
  MapTableRows(maps, layout, samples.data(), rgb.data(), pixels);
  return source.WithRgbSamples16(std::move(rgb));
}

std::size_t RemovalSampleCount(const TSampleRaster& image) {
  const TRowLayout layout{TChannelOrder::Rgb, image.Grey(), image.HasAlpha()};
  return static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height()) * layout.DestStride();
}

std::vector<std::uint16_t> ReadySamples16(std::size_t count) {
  CheckAvailableMemory(std::uint64_t{count} * sizeof(std::uint16_t));
  return ZeroedSamples(count);
}

}  // namespace detint::formats
