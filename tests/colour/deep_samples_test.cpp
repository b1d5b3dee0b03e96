// 16-bit samples: the curves on the 0..65535 scale, the 65536-entry tables against the per-sample
// steps, agreement with the 8-bit path, and the red-first row functions of both depths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "colour/additive.h"
#include "colour/level_table.h"
#include "colour/multiplicative.h"
#include "colour/transfer.h"
#include "colour_checks.h"
#include "pixels.h"

namespace detint {
namespace {

using test::DisplayWith;
using test::FaultOf;
using test::IsTie;
using test::kDisplay;
using test::kTieWindow;

// The sample a level stands for.
constexpr int Sample(int level) { return 257 * level; }

TPoints Samples(const TPoints& p) {
  return {Sample(p.BR), Sample(p.BG), Sample(p.BB), Sample(p.DR), Sample(p.DG), Sample(p.DB)};
}

// A 16-bit sample reduced to the nearest 8-bit level. s / 257 is never a half (257 is odd), so
// there is no tie to break.
int Reduce(int sample) { return (sample + 128) / 257; }

const TDisplayParams kSRGB{};

TEST(Samples16, LevelToLum) {
  struct Case {
    const char* name;
    std::int32_t sample;
    TChannel channel;
    TTransferModel model;
    TDisplayParams params;
    Ext expected;  // the light before it is stored as a double
    bool exact;    // the expected value is computed as the curve computes it; else 1e-15 relative
  };
  // The sRGB threshold 0.04045 on s / 65535 falls between 2650 (linear) and 2651 (power); the two
  // branches differ there by far more than the tolerance, so the branch taken shows.
  const auto srgbPower = [](int s) { return std::pow((s / 65535.0L + 0.055L) / 1.055L, 2.4L); };
  const Case cases[] = {
      {"0, sRGB", 0, chRed, tmSRGB, kSRGB, 0, true},
      {"257 x 10 takes the linear segment", Sample(10), chRed, tmSRGB, kSRGB, Sample(10) / 846712.2L, true},
      {"2650, the last linear sample", 2650, chGreen, tmSRGB, kSRGB, 2650 / 846712.2L, true},
      {"2651, the first power sample", 2651, chGreen, tmSRGB, kSRGB, srgbPower(2651), false},
      {"257 x 11 takes the power branch", Sample(11), chBlue, tmSRGB, kSRGB, srgbPower(Sample(11)), false},
      {"65535 gives exactly 1", 65535, chRed, tmSRGB, kSRGB, 1, true},
      {"a middle sample, sRGB", 40000, chRed, tmSRGB, kSRGB, srgbPower(40000), false},
      {"a negative sample stays linear", -257, chRed, tmSRGB, kSRGB, -257 / 846712.2L, true},
      {"above 65535 gives more than 1", 70000, chRed, tmSRGB, kSRGB, srgbPower(70000), false},
      {"0, gamma", 0, chRed, tmMeasuredGamma, kDisplay, 0, true},
      {"65535 gives max", 65535, chGreen, tmMeasuredGamma, kDisplay, 147.26, true},
      {"a middle sample, gamma", 32768, chRed, tmMeasuredGamma, kDisplay, std::pow(32768 / 65535.0L, 2.02334L) * 61.3L,
       false},
      {"gamma 2 is a whole power", 257, chBlue, tmMeasuredGamma, DisplayWith([](TDisplayParams& p) { p.gammaB = 2; }),
       static_cast<Ext>(257.0L / 65535) * (257.0L / 65535) * 11.52L, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double lum = LevelToLum(c.sample, c.channel, c.model, c.params, kScale16);
    if (c.exact) {
      EXPECT_EQ(lum, static_cast<double>(c.expected));
    } else {
      EXPECT_NEAR(lum, static_cast<double>(c.expected), 1e-15 * std::fabs(static_cast<double>(c.expected)));
    }
  }
  // A level and the sample it stands for decode to the same light, up to the last bit of the
  // constants: 10 / 3294.6 and 2570 / 846712.2 are the same real number.
  EXPECT_NEAR(LevelToLum(Sample(10), chRed, tmSRGB, kSRGB, kScale16), LevelToLum(10, chRed, tmSRGB, kSRGB), 1e-19);
}

TEST(Samples16, LumToLevel) {
  struct Case {
    const char* name;
    double lum;
    TChannel channel;
    TTransferModel model;
    TDisplayParams params;
    TFault fault;
    int expected;
  };
  // Independent long double evaluations, away from any half: 0.0031308 × 12.92 × 65535 is
  // 2650.87..., the sRGB encoding of 0.5 is 48192.4... and red light 30 encodes to 45505.6....
  const auto srgb = [](double lum) {
    return static_cast<int>(std::nearbyint((1.055L * std::pow(static_cast<Ext>(lum), 1 / 2.4L) - 0.055L) * 65535));
  };
  const int red30 = static_cast<int>(std::nearbyint(std::pow(30 / 61.3L, 1 / 2.02334L) * 65535));
  const Case cases[] = {
      {"0 gives 0", 0, chRed, tmSRGB, kSRGB, TFault::None, 0},
      {"a negative light is clamped to 0", -0.25, chRed, tmSRGB, kSRGB, TFault::None, 0},
      {"the linear threshold", 0.0031308, chRed, tmSRGB, kSRGB, TFault::None, 2651},
      {"0.5, sRGB", 0.5, chGreen, tmSRGB, kSRGB, TFault::None, srgb(0.5)},
      {"1 gives 65535", 1, chBlue, tmSRGB, kSRGB, TFault::None, 65535},
      {"above 1 is clamped to 65535", 2, chBlue, tmSRGB, kSRGB, TFault::None, 65535},
      {"light 30 of red, gamma", 30, chRed, tmMeasuredGamma, kDisplay, TFault::None, red30},
      {"max gives 65535", 61.3, chRed, tmMeasuredGamma, kDisplay, TFault::None, 65535},
      {"far above max is clamped", 1e8, chRed, tmMeasuredGamma,
       DisplayWith([](TDisplayParams& p) { p.gammaR = 1, p.maxR = 1; }), TFault::None, 65535},
      {"gamma 0", 1, chGreen, tmMeasuredGamma, DisplayWith([](TDisplayParams& p) { p.gammaG = 0; }), TFault::ZeroDivide,
       0},
      {"max 0, light 0", 0, chBlue, tmMeasuredGamma, DisplayWith([](TDisplayParams& p) { p.maxB = 0; }),
       TFault::InvalidOp, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int level = -1;
    EXPECT_EQ(FaultOf([&] { level = LumToLevel(c.lum, c.channel, c.model, c.params, kScale16); }), c.fault);
    if (c.fault == TFault::None) {
      EXPECT_EQ(level, c.expected);
    }
  }
  EXPECT_GT(srgb(0.5), 48000);
  EXPECT_GT(red30, 45000);
}

// Every sample of every channel comes back from its light, under both models.
TEST(Samples16, RoundTripOfEverySample) {
  for (const TTransferModel model : {tmSRGB, tmMeasuredGamma}) {
    for (int k = 0; k < 3; ++k) {
      const TChannel c = static_cast<TChannel>(k);
      for (int s = 0; s <= 65535; ++s) {
        const double lum = LevelToLum(s, c, model, kDisplay, kScale16);
        ASSERT_EQ(LumToLevel(lum, c, model, kDisplay, kScale16), s) << "model " << model << " channel " << k;
      }
    }
  }
}

TEST(Samples16, EstimatesOnSamples) {
  struct Case {
    const char* name;
    std::function<void(std::int64_t& Trounded, int (&levels)[3])> run;
    std::int64_t Trounded;
    int levels[3];
  };
  const auto additive = [](TPoints p, TTransferModel m) {
    return [=](std::int64_t& t, int(&levels)[3]) {
      const TAdditiveEstimate e = EstimateAdditive(p, m, kDisplay, kScale16);
      t = e.Trounded, levels[0] = e.STR, levels[1] = e.STG, levels[2] = e.STB;
    };
  };
  const auto multiplicative = [](TPoints p, TTransferModel m) {
    return [=](std::int64_t& t, int(&levels)[3]) {
      const TMultiplicativeEstimate e = EstimateMultiplicative(p, m, kDisplay, kScale16);
      t = e.Trounded, levels[0] = e.STR, levels[1] = e.STG, levels[2] = e.STB;
    };
  };
  const Case cases[] = {
      {"additive, full white and black, sRGB", additive({65535, 65535, 65535, 0, 0, 0}, tmSRGB), 100, {0, 0, 0}},
      {"additive, full white and black, gamma",
       additive({65535, 65535, 65535, 0, 0, 0}, tmMeasuredGamma),
       100,
       {0, 0, 0}},
      {"additive, equal points: the overlay is the point",
       additive(Samples({128, 128, 128, 128, 128, 128}), tmSRGB),
       0,
       {Sample(128), Sample(128), Sample(128)}},
      {"additive, a sample above 65535", additive({65535 * 300 / 255, 65535, 65535, 0, 0, 0}, tmSRGB), 145, {0, 0, 0}},
      {"multiplicative, full white, sRGB", multiplicative({65535, 65535, 65535}, tmSRGB), 100, {65535, 65535, 65535}},
      {"multiplicative, full white, gamma",
       multiplicative({65535, 65535, 65535}, tmMeasuredGamma),
       100,
       {65535, 65535, 65535}},
      {"multiplicative, a zero channel", multiplicative({65535, 0, 65535}, tmSRGB), 0, {65535, 0, 65535}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t Trounded = -1;
    int levels[3] = {-1, -1, -1};
    c.run(Trounded, levels);
    EXPECT_EQ(Trounded, c.Trounded);
    EXPECT_EQ(levels[0], c.levels[0]);
    EXPECT_EQ(levels[1], c.levels[1]);
    EXPECT_EQ(levels[2], c.levels[2]);
  }
}

// A removal on the 16-bit scale: its table, and its two steps for one sample as the per-pixel
// evaluation runs them.
struct Removal16 {
  std::function<TSampleTable16()> table;
  TDecodeStep decode;
  TCorrectStep correct;
};

Removal16 Additive16(const TAdditiveEstimate& e, TTransferModel m, const TDisplayParams& p) {
  return {[=] { return BuildAdditiveTable16(e, m, p); },
          [=](int s, TChannel c) { return LevelToLum(s, c, m, p, kScale16); },
          [=](double lum, TChannel c) { return CorrectAdditive(lum, c, e, m, p, kScale16); }};
}

Removal16 Multiplicative16(const TMultiplicativeEstimate& e, TTransferModel m, const TDisplayParams& p) {
  return {[=] { return BuildMultiplicativeTable16(e, m, p); },
          [=](int s, TChannel c) { return LevelToLum(s, c, m, p, kScale16); },
          [=](double lum, TChannel c) { return CorrectMultiplicative(lum, c, e, m, p, kScale16); }};
}

// Hand-made estimates whose removals fail on some samples.
TAdditiveEstimate HalfOverlay() {
  TAdditiveEstimate e;
  e.T = 50;
  return e;
}

TAdditiveEstimate BrightFloorOverlay() {
  TAdditiveEstimate e;
  e.T = 0.00001;
  e.lumSTR = e.lumSTG = e.lumSTB = 50;
  return e;
}

const TPoints kWorked{230, 220, 200, 60, 50, 40};
const TDisplayParams kLowGammaRed = DisplayWith([](TDisplayParams& p) { p.gammaR = 0.3; });
const TDisplayParams kNegativeGreen = DisplayWith([](TDisplayParams& p) { p.gammaG = -2; });
const TDisplayParams kHugeRed = DisplayWith([](TDisplayParams& p) { p.maxR = 1e308; });

// Every sample of every channel: the table records what the two steps give or raise for it.
TEST(Samples16, TableMatchesTheStepsForEverySample) {
  struct Case {
    const char* name;
    Removal16 removal;
    bool faultless;
  };
  const Case cases[] = {
      {"additive worked, sRGB", Additive16(EstimateAdditive(Samples(kWorked), tmSRGB, kSRGB, kScale16), tmSRGB, kSRGB),
       true},
      {"additive worked, gamma",
       Additive16(EstimateAdditive(Samples(kWorked), tmMeasuredGamma, kDisplay, kScale16), tmMeasuredGamma, kDisplay),
       true},
      {"additive, bright overlay at the T floor: Round fails for bright red",
       Additive16(BrightFloorOverlay(), tmMeasuredGamma, kLowGammaRed), false},
      {"additive, sample 0 of green fails to decode", Additive16(HalfOverlay(), tmMeasuredGamma, kNegativeGreen),
       false},
      {"additive, bright red overflows when corrected", Additive16(HalfOverlay(), tmMeasuredGamma, kHugeRed), false},
      {"multiplicative worked, gamma",
       Multiplicative16(EstimateMultiplicative(Samples({230, 200, 120}), tmMeasuredGamma, kDisplay, kScale16),
                        tmMeasuredGamma, kDisplay),
       true},
      {"multiplicative, a zero white channel",
       Multiplicative16(EstimateMultiplicative({51400, 0, 65535}, tmSRGB, kSRGB, kScale16), tmSRGB, kSRGB), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TSampleTable16 table = c.removal.table();
    EXPECT_EQ(table.faultless, c.faultless);
    for (int k = 0; k < 3; ++k) {
      const TChannel channel = static_cast<TChannel>(k);
      for (int s = 0; s < TSampleTable16::kSamples; ++s) {
        double lum = 0;
        int corrected = -1;
        const TFault decode = FaultOf([&] { lum = c.removal.decode(s, channel); });
        const TFault correct =
            decode == TFault::None ? FaultOf([&] { corrected = c.removal.correct(lum, channel); }) : TFault::None;
        ASSERT_EQ(table.decode[k][s], decode) << "channel " << k << " sample " << s;
        ASSERT_EQ(table.correct[k][s], correct) << "channel " << k << " sample " << s;
        if (decode == TFault::None && correct == TFault::None) {
          ASSERT_EQ(table.map[k][s], corrected) << "channel " << k << " sample " << s;
        }
      }
    }
  }
}

// The tie rule (test::IsTie) allows the two paths' values of v (the 16-bit one divided by 257) to
// differ by less than kTieWindow; the test checks that they lie closer together than that, so
// that every other level must come out the same.

// An 8-bit removal with its 16-bit counterpart, both estimated from the same points.
struct Pair {
  std::function<Ext(int level, TChannel)> v8;  // the 8-bit v of a pixel level
  std::function<Ext(int sample, TChannel)> v16;
  TLevelTable table8;
  TSampleTable16 table16;
  int levels8[3], levels16[3];  // the estimate's colour on each scale
  Ext st8[3], st16[3];          // and its real-valued levels
};

// The estimate's colour of both estimates, as levels and as real-valued levels.
template <class Estimate>
void SetColours(Pair& pair, const Estimate& e8, const Estimate& e16, TTransferModel m, const TDisplayParams& p) {
  const auto set = [&](const Estimate& e, const TSampleScale& scale, int* levels, Ext* st) {
    const int colour[3] = {e.STR, e.STG, e.STB};
    const decltype(e.lumSTR) lum[3] = {e.lumSTR, e.lumSTG, e.lumSTB};
    for (int k = 0; k < 3; ++k) {
      levels[k] = colour[k];
      st[k] = EncodeLum(lum[k], static_cast<TChannel>(k), m, p, scale);
    }
  };
  set(e8, kScale8, pair.levels8, pair.st8);
  set(e16, kScale16, pair.levels16, pair.st16);
}

Pair AdditivePair(const TPoints& points, TTransferModel m, const TDisplayParams& p) {
  const TAdditiveEstimate e8 = EstimateAdditive(points, m, p);
  const TAdditiveEstimate e16 = EstimateAdditive(Samples(points), m, p, kScale16);
  const auto v = [=](const TAdditiveEstimate& e, const TSampleScale& scale) {
    return [=](int level, TChannel c) {
      return EncodeLum(CorrectedLightAdditive(LevelToLum(level, c, m, p, scale), c, e), c, m, p, scale);
    };
  };
  Pair pair{
      v(e8, kScale8), v(e16, kScale16), BuildAdditiveTable(e8, m, p), BuildAdditiveTable16(e16, m, p), {}, {}, {}, {}};
  SetColours(pair, e8, e16, m, p);
  return pair;
}

Pair MultiplicativePair(const TPoints& points, TTransferModel m, const TDisplayParams& p) {
  const TMultiplicativeEstimate e8 = EstimateMultiplicative(points, m, p);
  const TMultiplicativeEstimate e16 = EstimateMultiplicative(Samples(points), m, p, kScale16);
  const auto v = [=](const TMultiplicativeEstimate& e, const TSampleScale& scale) {
    return [=](int level, TChannel c) {
      return EncodeLum(CorrectedLightMultiplicative(LevelToLum(level, c, m, p, scale), c, e, m, p), c, m, p, scale);
    };
  };
  Pair pair{v(e8, kScale8),
            v(e16, kScale16),
            BuildMultiplicativeTable(e8, m, p),
            BuildMultiplicativeTable16(e16, m, p),
            {},
            {},
            {},
            {}};
  SetColours(pair, e8, e16, m, p);
  return pair;
}

// An 8-bit picture widened to 16 bits (s = 257 × L), estimated from its widened points, corrected
// and reduced back to 8 bits gives the 8-bit path's levels wherever that is not a rounding tie;
// so does the estimate's colour.
//
// The filter removal under the measured-gamma model makes the real-valued level exactly
// L × 255 / W, W the white level of the channel, so its ties are known in integers: those levels
// must be found as ties, and no others. The other cases have no exact tie.
TEST(Samples16, WidenedPictureReducesToThe8BitResult) {
  struct Case {
    const char* name;
    std::function<Pair()> pair;
    int exactWhite[3];  // W per channel where the level is exactly L × 255 / W; else 0
  };
  const Case cases[] = {
      {"additive worked, sRGB", [] { return AdditivePair(kWorked, tmSRGB, kSRGB); }, {}},
      {"additive worked, gamma", [] { return AdditivePair(kWorked, tmMeasuredGamma, kDisplay); }, {}},
      {"additive, other points, sRGB",
       [] {
         return AdditivePair({250, 240, 200, 10, 30, 60}, tmSRGB, kSRGB);
       },
       {}},
      {"additive, full white and black, gamma",
       [] {
         return AdditivePair({255, 255, 255, 0, 0, 0}, tmMeasuredGamma, kDisplay);
       },
       {}},
      {"additive, equal points, sRGB",
       [] {
         return AdditivePair({128, 128, 128, 128, 128, 128}, tmSRGB, kSRGB);
       },
       {}},
      {"additive, dark points, gamma",
       [] {
         return AdditivePair({40, 90, 30, 5, 8, 2}, tmMeasuredGamma, kDisplay);
       },
       {}},
      {"multiplicative worked, sRGB",
       [] {
         return MultiplicativePair({255, 180, 90}, tmSRGB, kSRGB);
       },
       {}},
      {"multiplicative worked, gamma",
       [] {
         return MultiplicativePair({230, 200, 120}, tmMeasuredGamma, kDisplay);
       },
       {230, 200, 120}},
      {"multiplicative, full white, sRGB",
       [] {
         return MultiplicativePair({255, 255, 255}, tmSRGB, kSRGB);
       },
       {}},
      {"multiplicative, dim white, gamma",
       [] {
         return MultiplicativePair({60, 33, 100}, tmMeasuredGamma, kDisplay);
       },
       {60, 33, 100}},
  };
  int ties = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pair pair = c.pair();
    ASSERT_TRUE(pair.table8.faultless);
    ASSERT_TRUE(pair.table16.faultless);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(::testing::Message() << "channel " << k);
      const TChannel channel = static_cast<TChannel>(k);
      if (pair.st8[k] < 256) {
        EXPECT_LT(std::fabs(pair.st16[k] / 257 - pair.st8[k]), kTieWindow / 2);
      }
      if (!IsTie(pair.st8[k])) {
        EXPECT_EQ(Reduce(pair.levels16[k]), pair.levels8[k]);
      }
      const int w = c.exactWhite[k];
      for (int level = 0; level < 256; ++level) {
        const Ext v8 = pair.v8(level, channel);
        const Ext v16 = pair.v16(Sample(level), channel);
        // Beyond the clamps the two may part, and do not matter.
        if (v8 < 256 && v16 / 257 < 256) {
          ASSERT_LT(std::fabs(v16 / 257 - v8), kTieWindow / 2) << "level " << level;
        }
        // L × 255 / W on a half, at most 255.5.
        const bool exactTie = w > 0 && (2 * 255 * level) % (2 * w) == w && 2 * 255 * level <= 511 * w;
        ASSERT_EQ(IsTie(v8), exactTie) << "level " << level;
        if (exactTie) {
          ++ties;
          continue;
        }
        ASSERT_EQ(Reduce(pair.table16.map[k][Sample(level)]), pair.table8.map.channel[k][level]) << "level " << level;
      }
    }
  }
  EXPECT_EQ(ties, 45);  // 5 + 5 + 15 for (230, 200, 120), 15 + 0 + 5 for (60, 33, 100)
}

// One pixel of a row: red, green, blue and alpha samples (alpha ignored for 3 channels).
struct RowPixel {
  int r, g, b, a;
};

// The red-first row functions of both depths: alpha copied, pixels mapped in the order they
// come; on a failing pixel the ones before it are written, none from it on, and its error thrown.
TEST(SampleRows, WritePixelsBeforeTheFirstFailingOne) {
  struct Case {
    const char* name;
    int depth;  // 8 or 16
    int channels;
    std::function<TLevelTable()> table8;
    std::function<TSampleTable16()> table16;
    std::function<int(int sample, TChannel)> perSample;  // the corrected sample, for pixels that do not fail
    std::vector<RowPixel> pixels;
    TFault fault;
    int written;
  };
  const TAdditiveEstimate half = HalfOverlay();
  const auto additive8 = [=](const TDisplayParams& p) {
    return [=] { return BuildAdditiveTable(half, tmMeasuredGamma, p); };
  };
  const auto additive16 = [=](const TDisplayParams& p) {
    return [=] { return BuildAdditiveTable16(half, tmMeasuredGamma, p); };
  };
  const auto perSample = [=](const TDisplayParams& p, const TSampleScale& scale) {
    return [=](int s, TChannel c) {
      return CorrectAdditive(LevelToLum(s, c, tmMeasuredGamma, p, scale), c, half, tmMeasuredGamma, p, scale);
    };
  };
  // Green 0 fails to decode under kNegativeGreen; full red overflows when corrected under kHugeRed.
  const TDisplayParams bothFail = DisplayWith([](TDisplayParams& p) { p.gammaG = -2, p.maxR = 1e308; });
  const std::vector<RowPixel> greenZeroAtThree = {{10, 20, 30, 40}, {200, 100, 50, 1}, {65, 66, 67, 255},
                                                  {70, 0, 90, 7},   {1, 2, 3, 4},      {90, 0, 5, 6}};
  const std::vector<RowPixel> wideGreenZeroAtTwo = {
      {2570, 5140, 7710, 65535}, {60000, 100, 4000, 0}, {9000, 0, 1, 12345}, {5, 6, 7, 8}};
  const std::vector<RowPixel> fullRedThenGreenZero = {{1000, 2000, 3000, 4}, {65535, 5, 5, 5}, {5, 0, 5, 5}};
  const std::vector<RowPixel> bothInOnePixel = {{1000, 2000, 3000, 4}, {65535, 0, 5, 5}};
  const Case cases[] = {
      {"8-bit RGB, no fault", 8, 3, additive8(kDisplay), nullptr, perSample(kDisplay, kScale8), greenZeroAtThree,
       TFault::None, 6},
      {"8-bit RGBA, no fault", 8, 4, additive8(kDisplay), nullptr, perSample(kDisplay, kScale8), greenZeroAtThree,
       TFault::None, 6},
      {"8-bit RGB, green 0 fails at pixel 3", 8, 3, additive8(kNegativeGreen), nullptr,
       perSample(kNegativeGreen, kScale8), greenZeroAtThree, TFault::ZeroDivide, 3},
      {"8-bit RGBA, green 0 fails at pixel 3", 8, 4, additive8(kNegativeGreen), nullptr,
       perSample(kNegativeGreen, kScale8), greenZeroAtThree, TFault::ZeroDivide, 3},
      {"16-bit RGB, no fault", 16, 3, nullptr, additive16(kDisplay), perSample(kDisplay, kScale16), wideGreenZeroAtTwo,
       TFault::None, 4},
      {"16-bit RGBA, green 0 fails at pixel 2", 16, 4, nullptr, additive16(kNegativeGreen),
       perSample(kNegativeGreen, kScale16), wideGreenZeroAtTwo, TFault::ZeroDivide, 2},
      {"16-bit RGB, the first failing pixel decides", 16, 3, nullptr, additive16(bothFail),
       perSample(bothFail, kScale16), fullRedThenGreenZero, TFault::Overflow, 1},
      {"16-bit RGBA, decoding fails before correcting", 16, 4, nullptr, additive16(bothFail),
       perSample(bothFail, kScale16), bothInOnePixel, TFault::ZeroDivide, 1},
  };
  constexpr int kSentinel = 0xBEEF;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t n = c.pixels.size();
    std::vector<int> src;
    for (const RowPixel& p : c.pixels) {
      src.insert(src.end(), {p.r, p.g, p.b});
      if (c.channels == 4) src.push_back(p.a);
    }
    const int sentinel = c.depth == 8 ? kSentinel & 0xFF : kSentinel;
    std::vector<int> expected(src.size(), sentinel);
    for (int k = 0; k < c.written; ++k) {
      for (int ch = 0; ch < 3; ++ch) {
        expected[k * c.channels + ch] = c.perSample(src[k * c.channels + ch], static_cast<TChannel>(ch));
      }
      if (c.channels == 4) expected[k * c.channels + 3] = src[k * c.channels + 3];
    }

    // Out of place into sentinels, then in place, where the pixels from the failing one on keep
    // their source values.
    std::vector<int> out;
    const auto check = [&](auto sample, const auto& table, const auto& apply) {
      using TSample = decltype(sample);
      const std::vector<TSample> in(src.begin(), src.end());
      std::vector<TSample> dst(in.size(), static_cast<TSample>(sentinel));
      EXPECT_EQ(FaultOf([&] { apply(table, in.data(), dst.data(), n, c.channels); }), c.fault);
      out.assign(dst.begin(), dst.end());
      std::vector<TSample> inPlace = in;
      EXPECT_EQ(FaultOf([&] { apply(table, inPlace.data(), inPlace.data(), n, c.channels); }), c.fault);
      EXPECT_EQ(std::vector<int>(inPlace.begin(), inPlace.begin() + c.written * c.channels),
                std::vector<int>(expected.begin(), expected.begin() + c.written * c.channels));
      EXPECT_EQ(std::vector<int>(inPlace.begin() + c.written * c.channels, inPlace.end()),
                std::vector<int>(src.begin() + c.written * c.channels, src.end()));
    };
    if (c.depth == 8) {
      check(std::uint8_t{}, c.table8(),
            [](const TLevelTable& t, const std::uint8_t* from, std::uint8_t* to, std::size_t pixels, int channels) {
              ApplyLevelTable(t, from, to, pixels, channels);
            });
    } else {
      check(std::uint16_t{}, c.table16(),
            [](const TSampleTable16& t, const std::uint16_t* from, std::uint16_t* to, std::size_t pixels,
               int channels) { ApplySampleTable16(t, from, to, pixels, channels); });
    }
    EXPECT_EQ(out, expected);
  }
}

// The row functions of both depths against a plain per-sample loop, with tables of random values:
// every length up to a few blocks of the word loop and long rows with every remainder, starts
// that are not aligned, out of place (with guard samples around the row) and in place.
TEST(SampleRows, MatchThePlainLoopWithRandomTables) {
  std::mt19937 random(5);
  TLevelTable table8;
  TSampleTable16 table16;
  for (int c = 0; c < 3; ++c) {
    for (auto& entry : table8.map.channel[c]) entry = static_cast<std::uint8_t>(random());
    for (auto& entry : table16.map[c]) entry = static_cast<std::uint16_t>(random());
  }
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 20; ++n) lengths.push_back(n);
  for (std::size_t n : {255, 1001, 4097}) lengths.push_back(n);
  const auto check = [&](auto sample, const auto& map, const auto& apply) {
    using TSample = decltype(sample);
    for (const int channels : {3, 4}) {
      for (const std::size_t n : lengths) {
        for (const std::size_t offset : {0, 1, 3}) {
          SCOPED_TRACE(::testing::Message() << 8 * sizeof(TSample) << "-bit, " << channels << " channels, " << n
                                            << " pixels at offset " << offset);
          const std::size_t samples = n * channels;
          std::vector<TSample> src(samples + offset);
          for (auto& s : src) s = static_cast<TSample>(random());
          std::vector<TSample> expected(samples + 2 * offset + 1, static_cast<TSample>(0xBEEF));
          std::vector<TSample> dst = expected;
          for (std::size_t k = 0; k < samples; ++k) {
            const std::size_t c = k % channels;
            const TSample in = src[offset + k];
            expected[offset + k] = c == 3 ? in : map(c, in);
          }
          apply(src.data() + offset, dst.data() + offset, n, channels);
          ASSERT_EQ(dst, expected);
          apply(src.data() + offset, src.data() + offset, n, channels);
          ASSERT_TRUE(std::equal(src.begin() + offset, src.end(), expected.begin() + offset));
        }
      }
    }
  };
  check(
      std::uint8_t{}, [&](std::size_t c, std::uint8_t s) { return table8.map.channel[c][s]; },
      [&](const std::uint8_t* from, std::uint8_t* to, std::size_t n, int channels) {
        ApplyLevelTable(table8, from, to, n, channels);
      });
  check(
      std::uint16_t{}, [&](std::size_t c, std::uint16_t s) { return table16.map[c][s]; },
      [&](const std::uint16_t* from, std::uint16_t* to, std::size_t n, int channels) {
        ApplySampleTable16(table16, from, to, n, channels);
      });
}

TEST(SampleRows, ChannelCountIsThreeOrFour) {
  const TLevelTable table8 = BuildAdditiveTable(HalfOverlay(), tmSRGB, kSRGB);
  const TSampleTable16 table16 = BuildAdditiveTable16(HalfOverlay(), tmSRGB, kSRGB);
  std::uint8_t bytes[8] = {};
  std::uint16_t samples[8] = {};
  for (const int channels : {0, 1, 2, 5}) {
    SCOPED_TRACE(channels);
    EXPECT_THROW(ApplyLevelTable(table8, bytes, bytes, 1, channels), std::invalid_argument);
    EXPECT_THROW(ApplySampleTable16(table16, samples, samples, 1, channels), std::invalid_argument);
  }
  // No pixels: nothing is read or written.
  ApplySampleTable16(table16, nullptr, nullptr, 0, 3);
  ApplyLevelTable(table8, nullptr, nullptr, 0, 4);
}

}  // namespace
}  // namespace detint
