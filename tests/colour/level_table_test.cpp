// The shipped removals against the per-pixel reference: same pixels, same errors, same partial writes.
#include "colour/level_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "colour/additive.h"
#include "colour/multiplicative.h"
#include "colour_checks.h"
#include "memory_raster.h"
#include "pixels.h"

namespace detint {
namespace {

using test::FaultOf;
using test::kDisplay;
using test::PixelsOf;
using test::TPixelRaster;

// 32 columns of 8 rows: column-major pixel k holds red k, and green and blue each run through
// every level too, in other orders, so every level of every channel occurs exactly once and a
// failing level lands inside a column rather than at its top.
constexpr int kW = 32, kH = 8;
TColor AllLevelsPixel(int i, int j) {
  const int k = i * kH + j;
  return MakeColor(k, (k * 37 + 11) & 255, (k * 101 + 200) & 255);
}

// Something no removal writes, so untouched destination pixels show.
constexpr TColor kSentinel = 0x00C0FFEE;

template <class Raster>
void FillAllLevels(Raster& r) {
  for (int i = 0; i < kW; ++i) {
    for (int j = 0; j < kH; ++j) r.SetPixel(i, j, AllLevelsPixel(i, j));
  }
}

TDisplayParams With(std::function<void(TDisplayParams&)> change) {
  TDisplayParams p = kDisplay;
  change(p);
  return p;
}

using Removal = std::function<void(const TRaster&, TRaster&)>;

struct Case {
  const char* name;
  Removal literal, shipped;
  TFault fault;  // what the scan raises
  int written;   // how many pixels, in column-major order, it writes first
};

Case AdditiveCase(const char* name, const TAdditiveEstimate& e, TTransferModel m, const TDisplayParams& p,
                  TFault fault = TFault::None, int written = kW * kH) {
  return {name, [=](const TRaster& s, TRaster& d) { RemoveAdditiveLiteral(s, d, e, m, p); },
          [=](const TRaster& s, TRaster& d) { RemoveAdditive(s, d, e, m, p); }, fault, written};
}

Case MultiplicativeCase(const char* name, const TMultiplicativeEstimate& e, TTransferModel m, const TDisplayParams& p,
                        TFault fault = TFault::None, int written = kW * kH) {
  return {name, [=](const TRaster& s, TRaster& d) { RemoveMultiplicativeLiteral(s, d, e, m, p); },
          [=](const TRaster& s, TRaster& d) { RemoveMultiplicative(s, d, e, m, p); }, fault, written};
}

std::vector<Case> Cases() {
  const TPoints worked{230, 220, 200, 60, 50, 40};
  // Estimates made by hand. T at its floor with a dark overlay:
  TAdditiveEstimate floor;
  floor.T = 0.00001;
  floor.lumSTR = floor.lumSTG = floor.lumSTB = 0.001;
  // T at its floor with a bright overlay: under red gamma 0.3, red levels from 135 are corrected
  // beyond the int64 range, the levels below to 0.
  TAdditiveEstimate brightFloor = floor;
  brightFloor.lumSTR = brightFloor.lumSTG = brightFloor.lumSTB = 50;
  TAdditiveEstimate half;
  half.T = 50;
  // No transparency, a nearly black red filter, and green and blue that pass unchanged.
  TMultiplicativeEstimate darkRed;
  darkRed.lumSTR = 5e-4;
  darkRed.lumSTG = kDisplay.maxG;
  darkRed.lumSTB = kDisplay.maxB;

  const TDisplayParams lowGammaRed = With([](TDisplayParams& p) { p.gammaR = 0.3; });
  // Green level 0 (pixel 145) fails to decode.
  const TDisplayParams negativeGreen = With([](TDisplayParams& p) { p.gammaG = -2; });
  // Red levels from 242 leave the double range when corrected.
  const TDisplayParams hugeRed = With([](TDisplayParams& p) { p.maxR = 1e308; });
  // The same, and blue level 0 (pixel 216) fails to decode first.
  const TDisplayParams hugeRedNegativeBlue = With([](TDisplayParams& p) { p.maxR = 1e308, p.gammaB = -1; });
  return {
      AdditiveCase("additive worked, sRGB", EstimateAdditive(worked, tmSRGB, {}), tmSRGB, {}),
      AdditiveCase("additive worked, gamma", EstimateAdditive(worked, tmMeasuredGamma, kDisplay), tmMeasuredGamma,
                   kDisplay),
      AdditiveCase("additive equal points, sRGB", EstimateAdditive({128, 128, 128, 128, 128, 128}, tmSRGB, {}), tmSRGB,
                   {}),
      AdditiveCase("additive T floor, sRGB", floor, tmSRGB, {}),
      AdditiveCase("additive, round fails on the first pixel", floor, tmMeasuredGamma, lowGammaRed, TFault::InvalidOp,
                   1),
      AdditiveCase("additive, round fails from red 135", brightFloor, tmMeasuredGamma, lowGammaRed, TFault::InvalidOp,
                   135),
      AdditiveCase("additive, green level 0 fails to decode", half, tmMeasuredGamma, negativeGreen, TFault::ZeroDivide,
                   145),
      AdditiveCase("additive, red correction overflows", half, tmMeasuredGamma, hugeRed, TFault::Overflow, 242),
      AdditiveCase("additive, decode fails before correction", half, tmMeasuredGamma, hugeRedNegativeBlue,
                   TFault::ZeroDivide, 216),
      MultiplicativeCase("multiplicative worked, sRGB", EstimateMultiplicative({255, 180, 90}, tmSRGB, {}), tmSRGB, {}),
      MultiplicativeCase("multiplicative worked, gamma",
                         EstimateMultiplicative({230, 200, 120}, tmMeasuredGamma, kDisplay), tmMeasuredGamma, kDisplay),
      MultiplicativeCase("multiplicative, zero white channel", EstimateMultiplicative({200, 0, 255}, tmSRGB, {}),
                         tmSRGB, {}, TFault::ZeroDivide, 0),
      MultiplicativeCase("multiplicative, green level 0 fails to decode",
                         EstimateMultiplicative({230, 200, 120}, tmMeasuredGamma, kDisplay), tmMeasuredGamma,
                         negativeGreen, TFault::ZeroDivide, 145),
      MultiplicativeCase("multiplicative, round fails from red 101", darkRed, tmMeasuredGamma, lowGammaRed,
                         TFault::InvalidOp, 101),
  };
}

// Every level of every channel, under both models and several estimates, some of which fail
// inside the scan: the shipped removal writes the same pixels and raises the same error as the
// per-pixel reference, through the memory raster's scan and through TRaster's default scan.
TEST(LevelTable, ShippedRemovalMatchesTheReference) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TPixelRaster src(kW, kH);
    FillAllLevels(src);
    TPixelRaster reference(kW, kH, kSentinel);
    ASSERT_EQ(FaultOf([&] { c.literal(src, reference); }), c.fault);
    const std::vector<TColor> expected = PixelsOf(reference);
    for (int k = 0; k < kW * kH; ++k) {
      ASSERT_EQ(expected[k] == kSentinel, k >= c.written) << "pixel " << k;
    }

    TPixelRaster dest(kW, kH, kSentinel);
    EXPECT_EQ(FaultOf([&] { c.shipped(src, dest); }), c.fault);
    EXPECT_EQ(PixelsOf(dest), expected);

    test::TMemoryRaster memSrc(kW, kH), memDest(kW, kH);
    FillAllLevels(memSrc);
    for (int i = 0; i < kW; ++i) {
      for (int j = 0; j < kH; ++j) memDest.SetPixel(i, j, kSentinel);
    }
    EXPECT_EQ(FaultOf([&] { c.shipped(memSrc, memDest); }), c.fault);
    EXPECT_EQ(PixelsOf(memDest), expected);
  }
}

// The table's error order within one pixel: every decode before any correction, red first.
TEST(LevelTable, FirstFailingStepOfAPixel) {
  const TDecodeStep decode = [](int level, TChannel c) -> double {
    if (c == chBlue && level == 1) throw EZeroDivide();
    if (c == chGreen && level == 1) throw EInvalidOp();
    return level;
  };
  const TCorrectStep correct = [](double lum, TChannel c) -> int {
    if (c == chRed && lum == 2) throw EOverflow();
    if (c == chGreen && lum == 2) throw EInvalidOp();
    return static_cast<int>(lum);
  };
  const TLevelTable t = BuildLevelTable(decode, correct);
  struct Row {
    const char* name;
    TColor pixel;
    TFault fault;
  };
  const Row rows[] = {
      {"no failing level", MakeColor(3, 3, 3), TFault::None},
      {"blue decode before red correction", MakeColor(2, 0, 1), TFault::ZeroDivide},
      {"green decode before blue decode", MakeColor(0, 1, 1), TFault::InvalidOp},
      {"red correction before green correction", MakeColor(2, 2, 0), TFault::Overflow},
      {"green correction", MakeColor(0, 2, 0), TFault::InvalidOp},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(t.FaultOf(r.pixel), r.fault);
  }
  EXPECT_FALSE(t.faultless);
  EXPECT_EQ(t.map.channel[0][200], 200);
}

// A failing level that no pixel uses changes nothing, and an empty picture reads and writes nothing.
TEST(LevelTable, UnusedFailingLevels) {
  const TDecodeStep decode = [](int level, TChannel) -> double {
    if (level == 0) throw EZeroDivide();
    return level;
  };
  const TCorrectStep correct = [](double lum, TChannel) { return 255 - static_cast<int>(lum); };
  const TLevelTable t = BuildLevelTable(decode, correct);
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}}) {
    TPixelRaster src(w, h), dest(w, h);
    EXPECT_NO_THROW(ApplyLevelTable(t, src, dest));
  }
  TPixelRaster src(2, 3, MakeColor(1, 2, 3)), dest(2, 3);
  ApplyLevelTable(t, src, dest);
  EXPECT_EQ(PixelsOf(dest), std::vector<TColor>(6, MakeColor(254, 253, 252)));
}

// The memory raster's partial map writes exactly what TRaster's default writes.
TEST(MemoryRaster, PartialMapMatchesTheDefault) {
  TLevelMap map;
  for (int k = 0; k < 3; ++k) {
    for (int level = 0; level < 256; ++level) map.channel[k][level] = static_cast<std::uint8_t>(255 - level);
  }
  const std::pair<int, int> stops[] = {{0, 0}, {0, 3}, {5, 0}, {5, 4}, {kW - 1, kH}, {kW, 0}};
  for (auto [stopI, stopJ] : stops) {
    SCOPED_TRACE(::testing::Message() << "stop " << stopI << ", " << stopJ);
    test::TMemoryRaster src(kW, kH), dest(kW, kH);
    TPixelRaster reference(kW, kH, kSentinel);
    FillAllLevels(src);
    for (int i = 0; i < kW; ++i) {
      for (int j = 0; j < kH; ++j) dest.SetPixel(i, j, kSentinel);
    }
    src.MapLevels(map, dest, stopI, stopJ);
    src.TRaster::MapLevels(map, reference, stopI, stopJ);
    EXPECT_EQ(PixelsOf(dest), PixelsOf(reference));
  }
}

}  // namespace
}  // namespace detint
