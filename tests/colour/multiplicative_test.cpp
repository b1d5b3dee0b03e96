// Tests of the multiplicative filter estimate and removal: worked examples, reports and errors.
#include "colour/multiplicative.h"

#include <gtest/gtest.h>

#include <vector>

#include "colour_checks.h"
#include "memory_raster.h"
#include "pixels.h"

namespace detint {
namespace {

using test::FaultOf;
using test::kDisplay;
using test::PixelCase;
using test::PixelsOf;
using test::TPixelRaster;

// Each case runs one estimate from its white point and hands that same estimate to both removal
// routines, so an error in the estimate shows up in the expected pixels as well as in the fields
// checked first.
TEST(Multiplicative, EstimatesAndRemovals) {
  struct Case {
    const char* name;
    TTransferModel model;
    TDisplayParams params;
    int BR, BG, BB;
    // The smallest channel proportion as a whole percentage. In the sRGB example blue 90 has light
    // of about 0.102 against full light, which gives 10.
    std::int64_t Trounded;
    // A 0 here means the exact T is not checked for that case. With no filter T is capped at
    // 99.9999, while Trounded still reads 100.
    double T;
    TColor filter;
    std::vector<PixelCase> pixels;
  };
  const TColor white = MakeColor(255, 255, 255);
  const TColor samples[] = {MakeColor(0, 0, 0), MakeColor(1, 2, 3), MakeColor(128, 64, 200), white};
  std::vector<PixelCase> unchanged;
  // Removing a filter that absorbs nothing must be the identity, so source and expected colour are
  // the same.
  for (TColor s : samples) unchanged.push_back({s, s});
  // The last case can be followed by hand: level 300 has sRGB light of about 1.45, pixel red 200
  // has about 0.578, and 0.578 / 1.45 = 0.399 encodes to 169. Green and blue have proportion 1 and
  // stay at 200.
  const Case cases[] = {
      {"worked example, measured gamma",
       tmMeasuredGamma,
       kDisplay,
       230,
       200,
       120,
       23,
       0,
       MakeColor(222, 180, 0),
       {{MakeColor(128, 128, 128), MakeColor(142, 163, 255)}, {MakeColor(200, 150, 90), MakeColor(222, 191, 191)}}},
      {"worked example, sRGB",
       tmSRGB,
       {},
       255,
       180,
       90,
       10,
       0,
       MakeColor(255, 169, 0),
       {{MakeColor(128, 128, 128), MakeColor(128, 183, 255)},
        {MakeColor(40, 100, 60), MakeColor(40, 144, 177)},
        {MakeColor(200, 150, 90), MakeColor(200, 213, 255)}}},
      {"no filter, sRGB", tmSRGB, {}, 255, 255, 255, 100, 99.9999, white, unchanged},
      {"no filter, measured gamma", tmMeasuredGamma, kDisplay, 255, 255, 255, 100, 99.9999, white, unchanged},
      {"red above 255 darkens red",
       tmSRGB,
       {},
       300,
       255,
       255,
       100,
       99.9999,
       white,
       {{MakeColor(200, 200, 200), MakeColor(169, 200, 200)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMultiplicativeEstimate e = EstimateMultiplicative({c.BR, c.BG, c.BB}, c.model, c.params);
    EXPECT_EQ(e.Trounded, c.Trounded);
    if (c.T != 0) {
      EXPECT_EQ(e.T, c.T);
    }
    EXPECT_EQ(e.Color(), c.filter);

    test::ExpectBothRemovals(
        c.pixels, [&](const TRaster& s, TRaster& d) { RemoveMultiplicative(s, d, e, c.model, c.params); },
        [&](const TRaster& s, TRaster& d) { RemoveMultiplicativeLiteral(s, d, e, c.model, c.params); });
  }
}

TEST(Multiplicative, LeastProportionComesFromTheDarkestChannel) {
  const TMultiplicativeEstimate g = EstimateMultiplicative({230, 200, 120}, tmMeasuredGamma, kDisplay);
  EXPECT_EQ(g.leastproportion, g.PB);
  EXPECT_EQ(g.STB, 0);  // its filter light is 0 up to rounding
  const TMultiplicativeEstimate s = EstimateMultiplicative({255, 180, 90}, tmSRGB, {});
  // Level 255 is full light, so its proportion is exactly 1 and the comparison needs no tolerance.
  EXPECT_EQ(s.PR, 1);
  EXPECT_EQ(s.leastproportion, s.PB);
  const TMultiplicativeEstimate above = EstimateMultiplicative({300, 255, 255}, tmSRGB, {});
  EXPECT_GT(above.PR, 1);
  // Red is above 1 here, so the minimum comes from green and blue, which are both exactly 1.
  EXPECT_EQ(above.leastproportion, 1);
}

TEST(Multiplicative, ReportsEachResultAsItIsComputed) {
  std::vector<TMultiplicativeEstimate> reports;
  // The callback stores a copy of the estimate at each call, so the entries show how its fields
  // fill up step by step.
  const TMultiplicativeEstimate e = EstimateMultiplicative(
      {255, 255, 255}, tmSRGB, {}, [&](const TMultiplicativeEstimate& r, TReportStage) { reports.push_back(r); });
  // One report follows the proportions and T, then one follows each filter level in the order red,
  // green, blue.
  ASSERT_EQ(reports.size(), 4u);
  // The first report comes before the caps and before any filter level.
  EXPECT_EQ(reports[0].Trounded, 100);
  EXPECT_EQ(reports[0].T, 100);
  // A level not computed yet still reads 0, which is how the checks below prove the order of the
  // channels.
  EXPECT_EQ(reports[0].STR, 0);
  EXPECT_EQ(reports[1].STR, 255);
  EXPECT_EQ(reports[1].STG, 0);
  EXPECT_EQ(reports[2].STG, 255);
  EXPECT_EQ(reports[2].STB, 0);
  EXPECT_EQ(reports[3].STB, 255);
  EXPECT_EQ(e.T, 99.9999);
}

TEST(Multiplicative, ErrorsAfterExactlyTheEarlierReports) {
  struct Case {
    const char* name;
    TTransferModel model;
    TDisplayParams params;
    int BR, BG, BB;
    TFault fault;
    // Reports that must have arrived before the fault, or all four when there is none.
    std::size_t reports;
  };
  const auto with = [](auto change) { return test::DisplayWith(change); };
  // The count tells which step failed: a zero gamma lets the first report through and fails only
  // when that channel's level is computed, so red gives 1 and green 2. In the int64 case the
  // exponent 21 is whole, so a negative base is allowed and the size is what fails: (-2147483647 /
  // 255)^21 is around -10^145.
  const Case cases[] = {
      {"max 0", tmMeasuredGamma, with([](TDisplayParams& p) { p.maxG = 0; }), 230, 200, 120, TFault::InvalidOp, 0},
      {"negative level, fractional gamma", tmMeasuredGamma, kDisplay, 230, -1, 120, TFault::InvalidOp, 0},
      {"T beyond int64", tmMeasuredGamma, with([](TDisplayParams& p) { p.gammaR = 21, p.maxR = 1; }), -2147483647, 200,
       120, TFault::InvalidOp, 0},
      {"gamma 0 on red", tmMeasuredGamma, with([](TDisplayParams& p) { p.gammaR = 0; }), 230, 200, 120,
       TFault::ZeroDivide, 1},
      {"gamma 0 on green", tmMeasuredGamma, with([](TDisplayParams& p) { p.gammaG = 0; }), 230, 200, 120,
       TFault::ZeroDivide, 2},
      {"white point with a zero channel", tmSRGB, {}, 200, 0, 255, TFault::None, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t reports = 0;
    // The counter lives outside the call, so it keeps its value when the estimate stops with a
    // fault.
    EXPECT_EQ(FaultOf([&] {
                EstimateMultiplicative({c.BR, c.BG, c.BB}, c.model, c.params,
                                       [&](const TMultiplicativeEstimate&, TReportStage) { ++reports; });
              }),
              c.fault);
    EXPECT_EQ(reports, c.reports);
  }
}

// A white point at or below zero in a channel leaves T at 0 and that channel's filter light at 0,
// so the removal divides by zero at the very first pixel, before writing anything.
TEST(Multiplicative, RemovalFailsAtTheFirstPixelWhenAProportionIsNotPositive) {
  struct Case {
    const char* name;
    int BR, BG, BB;
    TColor first;
    TFault fault;
  };
  // The kind of fault depends on the pixel: a light other than 0 divided by 0 is ZeroDivide, while
  // 0 / 0 is InvalidOp.
  const Case cases[] = {
      {"green 0, pixel green above 0", 200, 0, 255, MakeColor(0, 1, 0), TFault::ZeroDivide},
      {"green 0, pixel green 0", 200, 0, 255, MakeColor(9, 0, 9), TFault::InvalidOp},
      {"red negative", -10, 255, 255, MakeColor(5, 5, 5), TFault::ZeroDivide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMultiplicativeEstimate e = EstimateMultiplicative({c.BR, c.BG, c.BB}, tmSRGB, {});
    EXPECT_LE(e.Trounded, 0);
    EXPECT_EQ(e.T, 0);
    TPixelRaster src(2, 2, MakeColor(7, 7, 7));
    // Only the first pixel carries the case's colour, so the expected fault has to come from it
    // and not from a later 7, 7, 7.
    src.SetPixel(0, 0, c.first);
    const TColor fill = MakeColor(1, 2, 3);
    // The fill differs from every source colour, so the comparison after the fault would reveal a
    // copied pixel.
    TPixelRaster dest(2, 2, fill);
    EXPECT_EQ(FaultOf([&] { RemoveMultiplicative(src, dest, e, tmSRGB, {}); }), c.fault);
    EXPECT_EQ(PixelsOf(dest), std::vector<TColor>(4, fill));
  }
}

}  // namespace
}  // namespace detint
