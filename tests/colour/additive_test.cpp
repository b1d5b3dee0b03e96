// Tests of the additive overlay estimate and removal: worked examples, reports and errors.
#include "colour/additive.h"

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

// Checks EstimateAdditive against worked numbers, then feeds its result to the two removals and
// expects the same pixels from both. The estimate runs in stages: the transparency first, then the
// overlay level of red, green and blue, with a report to the optional callback after each stage.
// The later tests use these reports to see unfinished estimates and to tell at which stage an
// arithmetic fault stopped the work.
struct RemovalCase {
  const char* name;
  TTransferModel model;
  TDisplayParams params;
  TPoints points;  // white BR, BG, BB; black DR, DG, DB
  // Taken before T is limited, so it may lie outside the range of T: a white point of 300 gives
  // 145 here while T ends at 99.99999.
  std::int64_t Trounded;
  double T;  // 0: not checked
  TColor overlay;
  // Empty for the cases with points outside 0..255, where just the estimate's values are compared.
  std::vector<PixelCase> pixels;
};

// Runs both removals over a one-column picture of the cases' inputs and checks every output.
void ExpectRemoval(const TAdditiveEstimate& e, const RemovalCase& c) {
  // Both removals get the same estimate, so if one of them fails alone, the cause lies in that
  // removal and not in the estimate.
  test::ExpectBothRemovals(
      c.pixels, [&](const TRaster& s, TRaster& d) { RemoveAdditive(s, d, e, c.model, c.params); },
      [&](const TRaster& s, TRaster& d) { RemoveAdditiveLiteral(s, d, e, c.model, c.params); });
}

TEST(Additive, EstimatesAndRemovals) {
  const TColor white = MakeColor(255, 255, 255);
  const TColor greys[] = {MakeColor(0, 0, 0), MakeColor(1, 2, 3), MakeColor(128, 64, 200), white};
  std::vector<PixelCase> unchanged;
  // With no overlay T is still 99.99999 and not 100, so these levels pass through the full
  // calculation and must round back to themselves.
  for (TColor g : greys) unchanged.push_back({g, g});
  // At the lower limit of T the removal acts as a threshold on the overlay level: with overlay
  // 128, level 129 becomes 255, while 128 and 0 become 0. The same limit covers a white point
  // darker than the black one, where Trounded is 0 and not negative. The 145 for a white point of
  // 300 is the sRGB curve carried on past its end: ((300/255 + 0.055) / 1.055)^2.4 is about 1.45.
  const RemovalCase cases[] = {
      {"worked example, sRGB",
       tmSRGB,
       {},
       {230, 220, 200, 60, 50, 40},
       75,
       0,
       MakeColor(117, 99, 82),
       {{MakeColor(128, 128, 128), MakeColor(131, 136, 140)},
        {MakeColor(100, 150, 200), MakeColor(93, 163, 224)},
        {MakeColor(230, 220, 200), MakeColor(255, 245, 224)},
        {MakeColor(60, 50, 40), MakeColor(0, 0, 0)},
        {white, white}}},
      {"worked example, measured gamma",
       tmMeasuredGamma,
       kDisplay,
       {230, 220, 200, 60, 50, 40},
       76,
       0,
       MakeColor(121, 97, 82),
       {{MakeColor(128, 128, 128), MakeColor(130, 136, 140)},
        {MakeColor(100, 150, 200), MakeColor(92, 163, 225)},
        {MakeColor(60, 50, 40), MakeColor(0, 0, 0)}}},
      {"no overlay, sRGB", tmSRGB, {}, {255, 255, 255, 0, 0, 0}, 100, 99.99999, 0, unchanged},
      {"no overlay, measured gamma", tmMeasuredGamma, kDisplay, {255, 255, 255, 0, 0, 0}, 100, 99.99999, 0, unchanged},
      {"equal points",
       tmSRGB,
       {},
       {128, 128, 128, 128, 128, 128},
       0,
       0.00001,
       MakeColor(128, 128, 128),
       {{MakeColor(129, 128, 0), MakeColor(255, 0, 0)}, {MakeColor(127, 255, 128), MakeColor(0, 255, 0)}}},
      {"both points black",
       tmSRGB,
       {},
       {0, 0, 0, 0, 0, 0},
       0,
       0.00001,
       0,
       {{MakeColor(1, 0, 255), MakeColor(255, 0, 255)}}},
      {"white darker than black",
       tmSRGB,
       {},
       {50, 50, 50, 100, 100, 100},
       0,
       0.00001,
       MakeColor(100, 100, 100),
       {{MakeColor(100, 101, 0), MakeColor(0, 255, 0)}}},
      {"white point above 255", tmSRGB, {}, {300, 255, 255, 0, 0, 0}, 145, 99.99999, 0, {}},
      {"negative black point", tmSRGB, {}, {255, 255, 255, -10, 0, 0}, 100, 99.99999, 0, {}},
  };
  for (const RemovalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TAdditiveEstimate e = EstimateAdditive(c.points, c.model, c.params);
    EXPECT_EQ(e.Trounded, c.Trounded);
    // Exact comparison works because the limits are plain constants; the worked examples leave T
    // unchecked here and rely on Trounded.
    if (c.T != 0) {
      EXPECT_EQ(e.T, c.T);
    }
    EXPECT_EQ(e.Color(), c.overlay);
    ExpectRemoval(e, c);
  }
}

TEST(Additive, WorkedExampleTransparencies) {
  const TAdditiveEstimate s = EstimateAdditive({230, 220, 200, 60, 50, 40}, tmSRGB, {});
  EXPECT_GT(s.TR, s.TG);
  EXPECT_GT(s.TR, s.TB);
  // T is the largest of the three channel transparencies, here red's, and is taken over unchanged
  // while it lies within the limits.
  EXPECT_EQ(s.T, s.TR);
  const TAdditiveEstimate full = EstimateAdditive({255, 255, 255, 0, 0, 0}, tmMeasuredGamma, kDisplay);
  // The limit applies to T alone; the channel values keep their full 100.
  EXPECT_EQ(full.TR, 100);
  EXPECT_EQ(full.TG, 100);
  EXPECT_EQ(full.TB, 100);
  EXPECT_EQ(full.lumSTR, 0);
  // A level of -10 decodes on the linear part of the sRGB curve to about -0.003. That widens the
  // gap between white and black, so TR passes 100, while the overlay light is held at 0.
  const TAdditiveEstimate negative = EstimateAdditive({255, 255, 255, -10, 0, 0}, tmSRGB, {});
  EXPECT_LT(negative.lumDR0, 0);
  EXPECT_EQ(negative.lumSTR, 0);
  EXPECT_GT(negative.TR, 100);
}

TEST(Additive, ReportsEachResultAsItIsComputed) {
  std::vector<TAdditiveEstimate> reports;
  std::vector<TReportStage> stages;
  const auto record = [&](const TAdditiveEstimate& r, TReportStage stage) {
    // Stores a copy, since the estimate goes on changing after each report.
    reports.push_back(r);
    stages.push_back(stage);
  };
  const TAdditiveEstimate e = EstimateAdditive({230, 220, 200, 60, 50, 40}, tmSRGB, {}, record);
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(stages, (std::vector<TReportStage>{TReportStage::Transparency, TReportStage::Red, TReportStage::Green,
                                               TReportStage::Blue}));
  EXPECT_EQ(reports[0].Trounded, 75);
  EXPECT_EQ(reports[0].T, e.T);
  // Levels of stages still to come read 0 in a report, which shows that each channel is reported
  // before the next one is computed.
  EXPECT_EQ(reports[0].STR, 0);
  EXPECT_EQ(reports[1].STR, 117);
  EXPECT_EQ(reports[1].STG, 0);
  EXPECT_EQ(reports[2].STG, 99);
  EXPECT_EQ(reports[2].STB, 0);
  EXPECT_EQ(reports[3].STB, 82);

  // The first report comes before the limit.
  reports.clear();
  const TAdditiveEstimate limited = EstimateAdditive({300, 255, 255, 0, 0, 0}, tmSRGB, {}, record);
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].T, limited.TR);
  EXPECT_GT(reports[0].T, 100);
  EXPECT_EQ(reports[1].T, 99.99999);
}

TEST(Additive, ErrorsAfterExactlyTheEarlierReports) {
  struct Case {
    const char* name;
    TDisplayParams params;
    TPoints points;
    TFault fault;
    std::size_t reports;
  };
  const auto with = [](auto change) { return test::DisplayWith(change); };
  const TPoints worked{230, 220, 200, 60, 50, 40};
  // The report count places the fault: 0 while the transparency is computed, 1 at red, 2 at green,
  // 3 at blue. With gamma 45 the tiny maxR keeps the lights themselves in double range, so it is
  // their ratio to maxR that overflows. With maxR 1e308 the decoded light still fits, and it
  // overflows only when divided by 1 - T for the overlay.
  const Case cases[] = {
      {"negative level, fractional gamma", kDisplay, {230, 220, 200, -1, 50, 40}, TFault::InvalidOp, 0},
      {"level 0, gamma -1",
       with([](TDisplayParams& p) { p.gammaB = -1; }),
       {230, 220, 200, 60, 50, 0},
       TFault::ZeroDivide,
       0},
      {"max 0", with([](TDisplayParams& p) { p.maxB = 0; }), worked, TFault::InvalidOp, 0},
      {"transparency beyond the double range",
       with([](TDisplayParams& p) { p.gammaR = 45, p.maxR = 1e-10; }),
       {2147483647, 220, 200, -2147483647, 50, 40},
       TFault::Overflow,
       0},
      {"T beyond int64",
       with([](TDisplayParams& p) { p.gammaR = 20; }),
       {2147483647, 220, 200, 60, 50, 40},
       TFault::InvalidOp,
       0},
      {"overlay light beyond the double range",
       with([](TDisplayParams& p) { p.gammaR = 1, p.maxR = 1e308; }),
       {255, 220, 200, 255, 50, 40},
       TFault::Overflow,
       1},
      {"gamma 0 on green", with([](TDisplayParams& p) { p.gammaG = 0; }), worked, TFault::ZeroDivide, 2},
      {"gamma 0 on blue", with([](TDisplayParams& p) { p.gammaB = 0; }), worked, TFault::ZeroDivide, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t reports = 0;
    EXPECT_EQ(FaultOf([&] {
                // The measured-gamma model is used throughout because these faults come from its
                // gamma and max values.
                EstimateAdditive(c.points, tmMeasuredGamma, c.params,
                                 [&](const TAdditiveEstimate&, TReportStage) { ++reports; });
              }),
              c.fault);
    EXPECT_EQ(reports, c.reports);
  }
}

// Any positive level to the power 0 is 1, so both green points decode to maxG and their difference
// is 0. Decoding therefore succeeds, and the fault waits until green is encoded with 1 / gamma.
TEST(Additive, GammaZeroChannelDecodesBothPointsToMax) {
  TDisplayParams p = kDisplay;
  p.gammaG = 0;
  std::vector<TAdditiveEstimate> reports;
  // The estimate is never returned here, so the values are read from the reports collected before
  // the throw.
  EXPECT_THROW(EstimateAdditive({230, 220, 200, 60, 50, 40}, tmMeasuredGamma, p,
                                [&](const TAdditiveEstimate& r, TReportStage) { reports.push_back(r); }),
               EZeroDivide);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].lumBG0, p.maxG);
  EXPECT_EQ(reports[0].lumDG0, p.maxG);
  EXPECT_EQ(reports[0].TG, 0);
  // Red depends on green only through T, the largest transparency, which green does not set here;
  // its level therefore matches the unchanged display's.
  EXPECT_EQ(reports[1].STR, EstimateAdditive({230, 220, 200, 60, 50, 40}, tmMeasuredGamma, kDisplay).STR);
}

}  // namespace
}  // namespace detint
