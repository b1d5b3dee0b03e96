// Checks of the colour computations: the fault a step raises, the default display, both removal paths.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "colour/level_table.h"
#include "colour/raster.h"
#include "colour/transfer.h"
#include "fields/conversions.h"
#include "fields/defaults.h"
#include "memory_raster.h"

namespace detint::test {

// Runs an operation and tells which floating-point error it raised.
template <class F>
TFault FaultOf(F&& f) {
  return CaptureFault(std::forward<F>(f));
}

// The display parameters the window and the command line start with, read from their texts.
inline const TDisplayParams kDisplay = [] {
  const auto real = [](std::string_view text) { return StrToFloat(std::string(text), TFormatSettings{"."}); };
  return TDisplayParams{real(kDefaultGammaTexts[0]), real(kDefaultGammaTexts[1]), real(kDefaultGammaTexts[2]),
                        real(kDefaultMaxTexts[0]),   real(kDefaultMaxTexts[1]),   real(kDefaultMaxTexts[2])};
}();

// A level is a rounding tie when its real-valued v (the encoded light times 255, before rounding)
// lies on a half between 0 and 255. The 8-bit and 16-bit paths compute v from lights that may
// differ in their last bits (their constants are rounded apart), so an exact half cannot be told
// from one a few units in the last place away; v within kTieWindow of a half counts as a tie, and
// such a level may come out either way on the two paths.
inline constexpr Ext kTieWindow = 1e-9L;

inline bool IsTie(Ext v) {
  if (v < -0.5L || v > 255.5L) return false;  // clamped whatever the rounding
  return std::fabs(v - std::floor(v) - 0.5L) < kTieWindow;
}

// The default display with one change made by `change`.
template <class Change>
TDisplayParams DisplayWith(Change change) {
  TDisplayParams p = kDisplay;
  change(p);
  return p;
}

// A pixel and what a removal must make of it.
struct PixelCase {
  TColor in, out;
};

// Runs the shipped removal and the per-pixel reference over a one-column picture of the inputs;
// both must give every expected output.
template <class Shipped, class Literal>
void ExpectBothRemovals(const std::vector<PixelCase>& pixels, Shipped shipped, Literal literal) {
  const int n = static_cast<int>(pixels.size());
  TMemoryRaster src(1, n);
  for (int j = 0; j < n; ++j) src.SetPixel(0, j, pixels[j].in);
  TMemoryRaster viaTables(1, n), perPixel(1, n);
  shipped(src, viaTables);
  literal(src, perPixel);
  for (int j = 0; j < n; ++j) {
    SCOPED_TRACE(::testing::Message() << "pixel " << std::hex << pixels[j].in);
    EXPECT_EQ(viaTables.Pixel(0, j), pixels[j].out);
    EXPECT_EQ(perPixel.Pixel(0, j), pixels[j].out);
  }
}

inline const char* NameOf(TFault f) {
  switch (f) {
    case TFault::None:
      return "none";
    case TFault::InvalidOp:
      return "EInvalidOp";
    case TFault::ZeroDivide:
      return "EZeroDivide";
    case TFault::Overflow:
      return "EOverflow";
  }
  return "?";
}

}  // namespace detint::test

namespace detint {
// Lets GoogleTest print fault kinds by name.
inline void PrintTo(TFault f, std::ostream* os) { *os << test::NameOf(f); }
inline void PrintTo(const TPoints& p, std::ostream* os) {
  *os << "white (" << p.BR << ", " << p.BG << ", " << p.BB << ") black (" << p.DR << ", " << p.DG << ", " << p.DB
      << ")";
}
}  // namespace detint
