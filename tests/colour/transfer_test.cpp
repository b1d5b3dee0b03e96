// Tests of Power, Round and the two transfer curves.
#include "colour/transfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "colour_checks.h"
#include "pixels.h"

namespace detint {
namespace {

using test::FaultOf;
using test::kDisplay;

// A display whose red channel has the given gamma and max; the other channels are left valid.
TDisplayParams RedChannel(double gamma, double max) { return {gamma, 2.126775, 1.970057, max, 147.26, 11.52}; }

// Checks the fault first and the value only when no fault is expected, so the 0 in the last column
// of a faulting row is a filler.
TEST(Power, Cases) {
  struct Case {
    const char* name;
    Ext base, exponent;
    TFault fault;
    Ext expected;
  };
  // Whole exponents are worked out by squaring: 3^40 lies below 2^64, fits a 64-bit significand
  // and must be exact. The base must not be squared again after the last exponent bit: 2^5000
  // cubed needs squares up to 2^10000, and one more, 2^20000, would overflow although the result
  // 2^15000 fits. A negative whole exponent ends in a reciprocal, hence ZeroDivide for
  // 0.5^-2147483647, whose power has sunk to 0. A zero base under a fractional or huge exponent
  // gives 0 even if the exponent is negative.
  const Case cases[] = {
      {"0^0", 0, 0, TFault::None, 1},
      {"negative base, exponent 0", -3, 0, TFault::None, 1},
      {"0^2.5", 0, 2.5L, TFault::None, 0},
      {"0^-0.5", 0, -0.5L, TFault::None, 0},
      {"0^-2", 0, -2, TFault::ZeroDivide, 0},
      {"(-0.5)^2", -0.5L, 2, TFault::None, 0.25L},
      {"(-0.5)^3 keeps the sign", -0.5L, 3, TFault::None, -0.125L},
      {"(-0.5)^2.5", -0.5L, 2.5L, TFault::InvalidOp, 0},
      {"x^1 is x", 0.1L, 1, TFault::None, 0.1L},
      {"1^2.4", 1, 2.4L, TFault::None, 1},
      {"1^-7.3", 1, -7.3L, TFault::None, 1},
      {"1^3e9", 1, 3e9L, TFault::None, 1},
      {"2^-3", 2, -3, TFault::None, 0.125L},
      {"3^40 by exact squaring", 3, 40, TFault::None, 12157665459056928801.0L},
      {"3^-40", 3, -40, TFault::None, 1 / 12157665459056928801.0L},
      {"no square beyond the last bit", 0x1p10000L, 1, TFault::None, 0x1p10000L},
      {"no square beyond the last bit, odd power", 0x1p5000L, 3, TFault::None, 0x1p15000L},
      {"whole power overflows", 3, 2147483647, TFault::Overflow, 0},
      {"whole power underflows to 0, then 1 / 0", 0.5L, -2147483647, TFault::ZeroDivide, 0},
      {"exponent beyond int32 takes the logarithm", 2, 3e9L, TFault::Overflow, 0},
      {"beyond int32, small base underflows", 0.5L, 3e9L, TFault::None, 0},
      {"beyond int32, negative base", -2, 3e9L, TFault::InvalidOp, 0},
      {"exponent just beyond int32, zero base", 0, -2147483648.0L, TFault::None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ext result = 0;
    EXPECT_EQ(FaultOf([&] { result = Power(c.base, c.exponent); }), c.fault);
    if (c.fault == TFault::None) {
      // Exact equality on the extended type: an error in the last bit fails the row.
      EXPECT_EQ(result, c.expected);
    }
  }
  // √2 has no exact representation, so this fractional power is compared with a tolerance, at
  // double precision.
  EXPECT_NEAR(static_cast<double>(Power(2, 0.5L)), std::sqrt(2.0), 1e-15);
}

TEST(Round, TiesToEvenAndTheInt64Range) {
  struct Case {
    const char* name;
    Ext x;
    TFault fault;
    std::int64_t expected;
  };
  // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4. Just below 2^63 a 64-bit significand
  // still steps by 0.5, so 2^63 - 0.5 is a real tie between 2^63 - 1 and 2^63; the even one is
  // 2^63, which no int64 holds. The lower end is not symmetric, as -2^63 itself fits.
  const Case cases[] = {
      {"0.5", 0.5L, TFault::None, 0},
      {"1.5", 1.5L, TFault::None, 2},
      {"2.5", 2.5L, TFault::None, 2},
      {"3.5", 3.5L, TFault::None, 4},
      {"-0.5", -0.5L, TFault::None, 0},
      {"-1.5", -1.5L, TFault::None, -2},
      {"-2.5", -2.5L, TFault::None, -2},
      {"2.4999", 2.4999L, TFault::None, 2},
      {"largest int64", 0x1.fffffffffffffffcp62L, TFault::None, INT64_MAX},
      {"2^63 - 0.5 rounds to 2^63", 0x1p63L - 0.5L, TFault::InvalidOp, 0},
      {"2^63", 0x1p63L, TFault::InvalidOp, 0},
      {"smallest int64", -0x1p63L, TFault::None, INT64_MIN},
      {"below int64", -0x1p63L - 1, TFault::InvalidOp, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t result = 0;
    EXPECT_EQ(FaultOf([&] { result = Round(c.x); }), c.fault);
    if (c.fault == TFault::None) {
      EXPECT_EQ(result, c.expected);
    }
  }
}

// The same whole number as the library's rounding in the default mode, for numbers of every
// magnitude, halves and neighbours of halves among them.
TEST(Round, AsNearbyintForEveryMagnitude) {
  // The fixed seed gives the same numbers on every run, so a failure can be repeated.
  std::mt19937_64 random(5);
  for (int k = 0; k < 200000; ++k) {
    // Exponents run from -4 to 65, so the numbers reach from small fractions to beyond the int64
    // range.
    const int exponent = static_cast<int>(random() % 70) - 4;
    Ext x = std::ldexp(static_cast<Ext>(random()) / 0x1p64L, exponent);
    // Every third number becomes a half. This must come before the next step, which moves some of
    // these halves (k = 0, 21, 42 and so on) to the value just above the tie.
    if (k % 3 == 0) x = std::trunc(x) + 0.5L;
    if (k % 7 == 0) x = std::nextafter(x, 0x1p70L);
    if (k % 2 == 0) x = -x;
    const Ext expected = std::nearbyint(x);
    // Skips what int64 cannot hold, because the cast below would be undefined for it. -2^63 is
    // allowed and 2^63 is not.
    if (!(expected >= -0x1p63L && expected < 0x1p63L)) continue;
    // ASSERT stops at the first mismatch instead of reporting up to 200000 of them.
    ASSERT_EQ(Round(x), static_cast<std::int64_t>(expected)) << static_cast<double>(x);
  }
}

TEST(LevelToLum, Cases) {
  struct Case {
    const char* name;
    std::int32_t level;
    TTransferModel model;
    TDisplayParams params;
    TFault fault;
    double expected;
    double tolerance;  // 0: exact
  };
  // The sRGB branches meet between levels 10 and 11: 10/255 = 0.0392 is still linear, 11/255 =
  // 0.0431 takes the power. The gamma model gives (level / 255)^gamma × max, so it shows the rules
  // of Power: level 0 gives 0 for gamma -2.5 but ZeroDivide for gamma -1, and level -1 needs a
  // whole gamma. Level 510 with gamma 1 doubles 1e308, which no double holds.
  const Case cases[] = {
      {"sRGB 0", 0, tmSRGB, {}, TFault::None, 0, 0},
      {"sRGB 10, linear branch", 10, tmSRGB, {}, TFault::None, static_cast<double>(10 / 3294.6L), 0},
      {"sRGB 11, power branch", 11, tmSRGB, {}, TFault::None, 0.0033465357638991585, 1e-18},
      {"sRGB 128", 128, tmSRGB, {}, TFault::None, 0.21586050011389916, 3e-17},
      {"sRGB 255 is exactly 1", 255, tmSRGB, {}, TFault::None, 1, 0},
      {"sRGB negative, linear branch", -1, tmSRGB, {}, TFault::None, static_cast<double>(-1 / 3294.6L), 0},
      {"sRGB above 255", 300, tmSRGB, {}, TFault::None, 1.4494785808806558, 1e-15},
      {"sRGB largest level", 2147483647, tmSRGB, {}, TFault::None, 3.673917058590897e16, 1e2},
      {"gamma, 255 is max", 255, tmMeasuredGamma, kDisplay, TFault::None, 61.3, 0},
      {"gamma, 0 is 0", 0, tmMeasuredGamma, kDisplay, TFault::None, 0, 0},
      {"gamma 2, level 0", 0, tmMeasuredGamma, RedChannel(2, 61.3), TFault::None, 0, 0},
      {"gamma -2.5, level 0", 0, tmMeasuredGamma, RedChannel(-2.5, 61.3), TFault::None, 0, 0},
      {"gamma 0 gives max", 0, tmMeasuredGamma, RedChannel(0, 61.3), TFault::None, 61.3, 0},
      {"gamma 0 gives max for any level", 77, tmMeasuredGamma, RedChannel(0, 61.3), TFault::None, 61.3, 0},
      {"gamma -1, level 0", 0, tmMeasuredGamma, RedChannel(-1, 61.3), TFault::ZeroDivide, 0, 0},
      {"negative level, fractional gamma", -1, tmMeasuredGamma, kDisplay, TFault::InvalidOp, 0, 0},
      {"negative level, gamma 2", -1, tmMeasuredGamma, RedChannel(2, 61.3), TFault::None, 61.3 / 65025, 1e-16},
      {"negative level, gamma 3", -255, tmMeasuredGamma, RedChannel(3, 61.3), TFault::None, -61.3, 0},
      {"light at the top of the double range", 255, tmMeasuredGamma, RedChannel(1, DBL_MAX), TFault::None, DBL_MAX, 0},
      {"light beyond the double range", 510, tmMeasuredGamma, RedChannel(1, 1e308), TFault::Overflow, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double result = 0;
    EXPECT_EQ(FaultOf([&] { result = LevelToLum(c.level, chRed, c.model, c.params); }), c.fault);
    if (c.fault == TFault::None) {
      // Tolerance 0 selects the exact comparison, for results such as full light that must come
      // out without rounding error.
      if (c.tolerance == 0) {
        EXPECT_EQ(result, c.expected);
      } else {
        EXPECT_NEAR(result, c.expected, c.tolerance);
      }
    }
  }
}

TEST(LumToLevel, Cases) {
  struct Case {
    const char* name;
    double lum;
    TTransferModel model;
    TDisplayParams params;
    TFault fault;
    int expected;
  };
  // The level is rounded to int64 first and limited to 0..255 afterwards, so a large light gives
  // 255 only while the unlimited level fits: sRGB 1e39 gives about 4.8e18 and passes, 1e40 about
  // 1.2e19 and faults. The gamma rows compute (lum / max)^(1 / gamma) × 255. Gamma 0 and max 0
  // therefore divide by zero, 0 / 0 is InvalidOp, and a ratio of -1 with exponent 1 gives -255,
  // limited to 0.
  const Case cases[] = {
      {"sRGB threshold takes the linear branch", 0.0031308, tmSRGB, {}, TFault::None, 10},
      {"sRGB 0.5", 0.5, tmSRGB, {}, TFault::None, 188},
      {"sRGB 0", 0, tmSRGB, {}, TFault::None, 0},
      {"sRGB negative", -1, tmSRGB, {}, TFault::None, 0},
      {"sRGB 1", 1, tmSRGB, {}, TFault::None, 255},
      {"sRGB above full light", 1.5, tmSRGB, {}, TFault::None, 255},
      {"sRGB bright, still in int64", 1e39, tmSRGB, {}, TFault::None, 255},
      {"sRGB too bright for int64", 1e40, tmSRGB, {}, TFault::InvalidOp, 0},
      {"gamma, light 30", 30, tmMeasuredGamma, kDisplay, TFault::None, 179},
      {"gamma, light 0", 0, tmMeasuredGamma, kDisplay, TFault::None, 0},
      {"gamma, above full light", 61.31, tmMeasuredGamma, kDisplay, TFault::None, 255},
      {"gamma 1, tie to even", 0.5, tmMeasuredGamma, RedChannel(1, 1), TFault::None, 128},
      {"gamma 1, beyond int32", 1e8, tmMeasuredGamma, RedChannel(1, 1), TFault::None, 255},
      {"gamma 0.1, beyond int64", 100, tmMeasuredGamma, RedChannel(0.1, 1), TFault::InvalidOp, 0},
      {"gamma 0", 30, tmMeasuredGamma, RedChannel(0, 61.3), TFault::ZeroDivide, 0},
      {"max 0, light not 0", 30, tmMeasuredGamma, RedChannel(2, 0), TFault::ZeroDivide, 0},
      {"max 0, light 0", 0, tmMeasuredGamma, RedChannel(2, 0), TFault::InvalidOp, 0},
      {"negative ratio, fractional exponent", 1, tmMeasuredGamma, RedChannel(2, -1), TFault::InvalidOp, 0},
      {"negative ratio, whole exponent", 1, tmMeasuredGamma, RedChannel(1, -1), TFault::None, 0},
      {"light 0, exponent -1", 0, tmMeasuredGamma, RedChannel(-1, 1), TFault::ZeroDivide, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -1 is not a level that any row expects, so a result left unwritten cannot pass.
    int result = -1;
    EXPECT_EQ(FaultOf([&] { result = LumToLevel(c.lum, chRed, c.model, c.params); }), c.fault);
    if (c.fault == TFault::None) {
      EXPECT_EQ(result, c.expected);
    }
  }
}

TEST(Transfer, EachChannelUsesItsOwnParameters) {
  // Gammas 1, 2, 3 come first, then the maxima 10, 20, 30. All differ, so a mixed-up channel
  // shows. Level 255 tests the maxima alone, since 1 to any gamma is 1; the light 2.5 tests the
  // gammas too.
  const TDisplayParams p{1, 2, 3, 10, 20, 30};
  EXPECT_EQ(LevelToLum(255, chRed, tmMeasuredGamma, p), 10);
  EXPECT_EQ(LevelToLum(255, chGreen, tmMeasuredGamma, p), 20);
  EXPECT_EQ(LevelToLum(255, chBlue, tmMeasuredGamma, p), 30);
  EXPECT_EQ(LumToLevel(2.5, chRed, tmMeasuredGamma, p), 64);    // 0.25 × 255 = 63.75
  EXPECT_EQ(LumToLevel(2.5, chGreen, tmMeasuredGamma, p), 90);  // √0.125 × 255 = 90.2
  EXPECT_EQ(LumToLevel(2.5, chBlue, tmMeasuredGamma, p), 111);  // ∛(1/12) × 255 = 111.4
}

TEST(Transfer, EveryLevelRoundTrips) {
  struct Case {
    const char* name;
    TTransferModel model;
    TDisplayParams params;
  };
  const Case cases[] = {
      {"sRGB", tmSRGB, {}},
      {"display defaults", tmMeasuredGamma, kDisplay},
      {"gamma 1", tmMeasuredGamma, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (TChannel channel : {chRed, chGreen, chBlue}) {
      // Only 0..255 can round trip, because LumToLevel limits its result to that range.
      for (int level = 0; level < 256; ++level) {
        // The light is held as a double between the two calls; rounding to a whole level must
        // absorb the error this brings.
        const double lum = LevelToLum(level, channel, c.model, c.params);
        ASSERT_EQ(LumToLevel(lum, channel, c.model, c.params), level) << "channel " << channel << " level " << level;
      }
    }
  }
}

}  // namespace
}  // namespace detint
