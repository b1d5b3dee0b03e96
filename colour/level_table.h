// Per-channel level tables: a removal evaluated once per level and channel, then applied to every pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "colour/errors.h"
#include "colour/raster.h"
#include "colour/transfer.h"

namespace detint {

// How many pixels hold each level or sample, per channel (red, green, blue): 256 or 65536 entries.
using TChannelHistograms = std::array<std::vector<std::uint64_t>, 3>;

// Which error a step raised, if any.
enum class TFault : std::uint8_t { None, InvalidOp, ZeroDivide, Overflow };

// Throws the error of a fault other than None.
[[noreturn]] void Raise(TFault fault);

// Runs a step and tells which of the floating-point errors it raised.
template <class Step>
TFault CaptureFault(Step&& step) {
  try {
    step();
  } catch (const EInvalidOp&) {
    return TFault::InvalidOp;
  } catch (const EZeroDivide&) {
    return TFault::ZeroDivide;
  } catch (const EOverflow&) {
    return TFault::Overflow;
  }
  return TFault::None;
}

// The two per-channel steps of a removal. Decode: a level to its linear light. Correct: that light
// to the corrected level.
using TDecodeStep = std::function<double(int level, TChannel channel)>;
using TCorrectStep = std::function<int(double lum, TChannel channel)>;

// The outcome of both steps for every level of every channel, as the per-pixel evaluation gives it.
struct TLevelTable {
  TLevelMap map;                                     // corrected level, where neither step fails
  std::array<std::array<TFault, 256>, 3> decode{};   // [channel][level]
  std::array<std::array<TFault, 256>, 3> correct{};  // [channel][level]; not run where decode fails
  bool faultless = true;

  // The error a pixel of this colour raises, in the per-pixel order: decoding red, green, blue,
  // then correcting red, green, blue.
  TFault FaultOf(TColor c) const;
  // Whether a step fails on level `level` of channel c.
  bool Fails(int c, int level) const;
  // Whether a step fails on some level that a pixel of these histograms holds.
  bool FailsOn(const TChannelHistograms& histograms) const;
};

TLevelTable BuildLevelTable(const TDecodeStep& decode, const TCorrectStep& correct);

// Writes the mapped colour of every source pixel into dest, exactly as a column-major per-pixel
// scan would: on a pixel that fails, dest holds the pixels before it in that order and the
// error of that pixel is thrown.
void ApplyLevelTable(const TLevelTable& table, const TRaster& src, TRaster& dest);

// Rows of 8-bit pixels in memory, red first: channelsPerPixel 3 (R, G, B) or 4 (R, G, B, A, the
// alpha copied unchanged); any other count is std::invalid_argument. Maps `pixels` pixels from
// src into dst in the order they come, which for a picture streamed row by row is row-major, not
// the column-major order of the TRaster scans. On a pixel that fails, dst holds the pixels before
// it, nothing from it on is written, and its error is thrown, as a per-pixel evaluation in that
// order would leave it. src and dst may be the same buffer; they must not otherwise overlap.
void ApplyLevelTable(const TLevelTable& table, const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels,
                     int channelsPerPixel);

// The outcome of both steps for every 16-bit sample (0..65535) of every channel: the same as
// TLevelTable on the 16-bit scale. Built once per estimate; about 768 KiB.
struct TSampleTable16 {
  static constexpr int kSamples = 65536;

  std::array<std::vector<std::uint16_t>, 3> map;  // [channel][sample]: corrected sample where neither step fails
  std::array<std::vector<TFault>, 3> decode;      // [channel][sample]
  std::array<std::vector<TFault>, 3> correct;     // [channel][sample]; not run where decode fails
  bool faultless = true;

  TSampleTable16();

  // The error a pixel of these samples raises, in the per-pixel order: decoding red, green, blue,
  // then correcting red, green, blue.
  TFault FaultOf(int red, int green, int blue) const;
  // Whether a step fails on some sample that a pixel of these histograms holds.
  bool FailsOn(const TChannelHistograms& histograms) const;
};

// The decode step receives every sample 0..65535 and returns its light; the correct step turns
// that light into the corrected sample (0..65535).
TSampleTable16 BuildSampleTable16(const TDecodeStep& decode, const TCorrectStep& correct);

// Rows of 16-bit samples in memory, red first, as ApplyLevelTable above does for 8-bit rows: the
// same channel counts, the same pixel order (the order the pixels come), the same writes and the
// same error on a pixel that fails.
void ApplySampleTable16(const TSampleTable16& table, const std::uint16_t* src, std::uint16_t* dst, std::size_t pixels,
                        int channelsPerPixel);

// The same removal evaluated pixel by pixel, columns outer and rows inner, each pixel decoded red,
// green, blue, then corrected red, green, blue: the reference the tables must match.
void RemoveLiteral(const TRaster& src, TRaster& dest, const TDecodeStep& decode, const TCorrectStep& correct);

}  // namespace detint
