// Per-channel level tables: a removal evaluated once per level and channel, then applied to every pixel.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "colour/errors.h"
#include "colour/raster.h"
#include "colour/transfer.h"

namespace detint {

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
};

TLevelTable BuildLevelTable(const TDecodeStep& decode, const TCorrectStep& correct);

// Writes the mapped colour of every source pixel into dest, exactly as a column-major per-pixel
// scan would: on a pixel that fails, dest holds the pixels before it in that order and the
// error of that pixel is thrown.
void ApplyLevelTable(const TLevelTable& table, const TRaster& src, TRaster& dest);

// The same removal evaluated pixel by pixel, columns outer and rows inner, each pixel decoded red,
// green, blue, then corrected red, green, blue: the reference the tables must match.
void RemoveLiteral(const TRaster& src, TRaster& dest, const TDecodeStep& decode, const TCorrectStep& correct);

}  // namespace detint
