// Building per-channel level tables from the per-pixel steps, and applying them to a raster.
#include "colour/level_table.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "colour/table_rows.h"

namespace detint {

namespace {

// Maps the pixels of a red-first row buffer through a per-channel table: the first pixel that
// fails, in buffer order, stops the writes before it and raises its error.
template <class Table, class Sample>
void ApplyToRows(const Table& table, const Sample* src, Sample* dst, std::size_t pixels, int channelsPerPixel) {
  if (channelsPerPixel != 3 && channelsPerPixel != 4) {
    throw std::invalid_argument("a row pixel has 3 or 4 channels");
  }
  const std::size_t stride = static_cast<std::size_t>(channelsPerPixel);
  std::size_t end = pixels;
  TFault fault = TFault::None;
  if (!table.faultless) {
    for (std::size_t k = 0; k < pixels; ++k) {
      const Sample* p = src + k * stride;
      fault = table.FaultOf(p[0], p[1], p[2]);
      if (fault != TFault::None) {
        end = k;
        break;
      }
    }
  }
  const TRowMaps<Sample> maps = {table.map[0].data(), table.map[1].data(), table.map[2].data()};
  MapTableRows(maps, TRowLayout{TChannelOrder::Rgb, false, stride == 4}, src, dst, end);
  if (fault != TFault::None) Raise(fault);
}

// The per-pixel order of the errors: decoding red, green, blue, then correcting them.
template <class Faults>
TFault FirstFault(const Faults& decode, const Faults& correct, const int (&levels)[3]) {
  for (int k = 0; k < 3; ++k) {
    if (decode[k][levels[k]] != TFault::None) return decode[k][levels[k]];
  }
  for (int k = 0; k < 3; ++k) {
    if (correct[k][levels[k]] != TFault::None) return correct[k][levels[k]];
  }
  return TFault::None;
}

// Whether decode or correct fails on an entry that the histograms count a pixel for.
template <class Faults>
bool FailsOnCounted(const Faults& decode, const Faults& correct, const TChannelHistograms& histograms,
                    std::size_t entries) {
  for (int c = 0; c < 3; ++c) {
    const std::size_t n = std::min(entries, histograms[c].size());
    for (std::size_t s = 0; s < n; ++s) {
      if (histograms[c][s] != 0 && (decode[c][s] != TFault::None || correct[c][s] != TFault::None)) return true;
    }
  }
  return false;
}

// Runs both steps for every level 0 .. count - 1 of channel k: the corrected level into map, the
// fault of each step into decodeFaults and correctFaults. Returns whether none failed.
template <class Map, class Faults>
bool FillChannel(int k, Map& map, Faults& decodeFaults, Faults& correctFaults, int count, const TDecodeStep& decode,
                 const TCorrectStep& correct) {
  bool faultless = true;
  const TChannel channel = static_cast<TChannel>(k);
  for (int level = 0; level < count; ++level) {
    double lum = 0;
    decodeFaults[k][level] = CaptureFault([&] { lum = decode(level, channel); });
    if (decodeFaults[k][level] != TFault::None) {
      faultless = false;
      continue;
    }
    int corrected = 0;
    correctFaults[k][level] = CaptureFault([&] { corrected = correct(lum, channel); });
    if (correctFaults[k][level] != TFault::None) {
      faultless = false;
      continue;
    }
    map[k][level] = static_cast<std::remove_reference_t<decltype(map[k][level])>>(corrected);
  }
  return faultless;
}

// The same for the three channels. Large tables (16-bit samples) fill their channels at once on
// threads of their own: each entry is its own computation, so the result is the same.
template <class Map, class Faults>
bool Fill(Map& map, Faults& decodeFaults, Faults& correctFaults, int count, const TDecodeStep& decode,
          const TCorrectStep& correct) {
  bool faultless[3] = {true, true, true};
  const auto fill = [&](int k) {
    faultless[k] = FillChannel(k, map, decodeFaults, correctFaults, count, decode, correct);
  };
  if (count > 256 && std::thread::hardware_concurrency() > 1) {
    // A channel whose thread cannot be started (no memory or threads left) is filled here.
    std::vector<std::thread> threads;
    try {
      for (int k = 1; k < 3; ++k) threads.emplace_back(fill, k);
    } catch (const std::system_error&) {
    }
    for (int k = 1 + static_cast<int>(threads.size()); k < 3; ++k) fill(k);
    fill(0);
    for (std::thread& thread : threads) thread.join();
  } else {
    for (int k = 0; k < 3; ++k) fill(k);
  }
  return faultless[0] && faultless[1] && faultless[2];
}

// The 8-bit table keeps its mapping inside a TLevelMap; this view lets the row loop index it
// like the 16-bit table.
struct TLevelTableRows {
  const TLevelTable& table;
  const std::array<std::array<std::uint8_t, 256>, 3>& map;
  bool faultless;
  TFault FaultOf(int r, int g, int b) const { return table.FaultOf(MakeColor(r, g, b)); }
};

}  // namespace

void Raise(TFault fault) {
  switch (fault) {
    case TFault::InvalidOp:
      throw EInvalidOp();
    case TFault::ZeroDivide:
      throw EZeroDivide();
    case TFault::Overflow:
      throw EOverflow();
    case TFault::None:
      break;
  }
  throw std::logic_error("Raise called without a fault");
}

TFault TLevelTable::FaultOf(TColor c) const {
  const int levels[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
  return FirstFault(decode, correct, levels);
}

bool TLevelTable::Fails(int c, int level) const {
  return decode[c][level] != TFault::None || correct[c][level] != TFault::None;
}

bool TLevelTable::FailsOn(const TChannelHistograms& histograms) const {
  return FailsOnCounted(decode, correct, histograms, 256);
}

TLevelTable BuildLevelTable(const TDecodeStep& decode, const TCorrectStep& correct) {
  TLevelTable t;
  t.faultless = Fill(t.map.channel, t.decode, t.correct, 256, decode, correct);
  return t;
}

void ApplyLevelTable(const TLevelTable& table, const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels,
                     int channelsPerPixel) {
  ApplyToRows(TLevelTableRows{table, table.map.channel, table.faultless}, src, dst, pixels, channelsPerPixel);
}

TSampleTable16::TSampleTable16() {
  for (int k = 0; k < 3; ++k) {
    map[k].assign(kSamples, 0);
    decode[k].assign(kSamples, TFault::None);
    correct[k].assign(kSamples, TFault::None);
  }
}

TFault TSampleTable16::FaultOf(int red, int green, int blue) const {
  const int samples[3] = {red, green, blue};
  return FirstFault(decode, correct, samples);
}

bool TSampleTable16::FailsOn(const TChannelHistograms& histograms) const {
  return FailsOnCounted(decode, correct, histograms, kSamples);
}

TSampleTable16 BuildSampleTable16(const TDecodeStep& decode, const TCorrectStep& correct) {
  TSampleTable16 t;
  t.faultless = Fill(t.map, t.decode, t.correct, TSampleTable16::kSamples, decode, correct);
  return t;
}

void ApplySampleTable16(const TSampleTable16& table, const std::uint16_t* src, std::uint16_t* dst, std::size_t pixels,
                        int channelsPerPixel) {
  ApplyToRows(table, src, dst, pixels, channelsPerPixel);
}

void ApplyLevelTable(const TLevelTable& table, const TRaster& src, TRaster& dest) {
  if (!table.faultless) {
    // Rare: some level fails. Find the first pixel in scan order that uses one, write the pixels
    // before it, and raise its error.
    const int w = src.Width();
    const int h = src.Height();
    for (int i = 0; i < w; ++i) {
      for (int j = 0; j < h; ++j) {
        const TFault fault = table.FaultOf(src.Pixel(i, j));
        if (fault != TFault::None) {
          src.MapLevels(table.map, dest, i, j);
          Raise(fault);
        }
      }
    }
  }
  src.MapLevels(table.map, dest, src.Width(), 0);
}

void RemoveLiteral(const TRaster& src, TRaster& dest, const TDecodeStep& decode, const TCorrectStep& correct) {
  const int w = src.Width();
  const int h = src.Height();
  for (int i = 0; i < w; ++i) {
    for (int j = 0; j < h; ++j) {
      const TColor c = src.Pixel(i, j);
      const double lumR = decode(RedOf(c), chRed);
      const double lumG = decode(GreenOf(c), chGreen);
      const double lumB = decode(BlueOf(c), chBlue);
      const int SOR = correct(lumR, chRed);
      const int SOG = correct(lumG, chGreen);
      const int SOB = correct(lumB, chBlue);
      dest.SetPixel(i, j, MakeColor(SOR, SOG, SOB));
    }
  }
}

}  // namespace detint
