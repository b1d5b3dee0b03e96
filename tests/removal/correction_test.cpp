// Tests of the removal's routes: a picture held whole and a file mapped in passes must come out the
// same, and the estimate reports on the picture's own scale.
#include "removal/correction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace detint::removal {
namespace {

constexpr int kWidth = 13, kHeight = 7;

// Every sample random, so that every channel's map is looked at all over its range.
std::vector<std::uint16_t> NoiseSamples(int bands, int maxLevel, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> sample(0, maxLevel);
  std::vector<std::uint16_t> samples(std::size_t{kWidth} * kHeight * bands);
  for (std::uint16_t& s : samples) s = static_cast<std::uint16_t>(sample(random));
  return samples;
}

const TChannelHistograms& NoCounts() {
  static const TChannelHistograms none;
  ADD_FAILURE() << "a faultless removal needs no counts";
  return none;
}

// The maps a file in passes gets are the correction of the picture held whole, sample for sample,
// alpha included, at 8 and 16 bits and for 16 bits written with 8.
TEST(Correction, PassesAndTheWholePictureGiveTheSameSamples) {
  const struct {
    const char* name;
    TRemovalKind kind;
    int depth;
    bool to8;
  } cases[] = {
      {"additive, 16 bits", TRemovalKind::Additive, 16, false},
      {"filter, 16 bits", TRemovalKind::Multiplicative, 16, false},
      {"additive, 16 bits to 8", TRemovalKind::Additive, 16, true},
      {"filter, 8 bits", TRemovalKind::Multiplicative, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool deep = c.depth == 16;
    const int scale = deep ? 257 : 1;
    const TPoints points{230 * scale, 220 * scale, 200 * scale, 60 * scale, 50 * scale, 40 * scale};
    const TCorrection correction = Estimate(c.kind, points, DisplayLight(tmSRGB, {}), c.depth, {});
    const TPassMaps maps = correction.ForPasses(NoCounts, c.to8);
    ASSERT_FALSE(maps.fails);
    EXPECT_EQ(maps.outBits, deep && !c.to8 ? 16 : 8);

    const std::vector<std::uint16_t> samples = NoiseSamples(4, deep ? 65535 : 255, 7);
    formats::TSampleRaster source = formats::TSampleRaster::FromSamples16(kWidth, kHeight, 4, samples);
    if (!deep) {
      std::vector<std::uint8_t> levels(samples.begin(), samples.end());
      source = formats::TSampleRaster::FromSamples(kWidth, kHeight, 4, std::move(levels));
    }
    formats::TSampleRaster whole = correction.RemoveFrom(source);
    if (c.to8) whole = whole.Reduced8();
    for (std::size_t k = 0; k < samples.size(); ++k) {
      const int band = static_cast<int>(k % 4);
      const int expected =
          band == 3 ? (maps.alpha.empty() ? samples[k] : maps.alpha[samples[k]]) : maps.map[band][samples[k]];
      const int got = whole.BitsPerSample() == 16 ? whole.Samples16()[k] : whole.Samples8()[k];
      ASSERT_EQ(got, expected) << "sample " << k;
    }
  }
}

// A removal that fails on some sample the picture holds says so, so that the picture is read whole
// to tell which pixel fails first; one that fails only on samples the picture lacks does not.
TEST(Correction, PassesTellWhetherASampleThePictureHoldsFails) {
  // A white point with no green: green light cannot be brought back.
  const TCorrection correction =
      Estimate(TRemovalKind::Multiplicative, {200, 0, 255, 0, 0, 0}, DisplayLight(tmSRGB, {}), 8, {});
  const TLevelTable table = correction.Table8();
  ASSERT_FALSE(table.faultless);
  TChannelHistograms counts;
  int failing = -1;
  for (int c = 0; c < 3; ++c) {
    counts[c].assign(256, 0);
    for (int l = 0; l < 256; ++l) {
      if (!table.Fails(c, l)) counts[c][l] = 1;
      if (c == 1 && table.Fails(c, l) && failing < 0) failing = l;
    }
  }
  ASSERT_GE(failing, 0);
  const auto given = [&]() -> const TChannelHistograms& { return counts; };
  EXPECT_FALSE(correction.ForPasses(given, false).fails);
  counts[1][failing] = 1;
  EXPECT_TRUE(correction.ForPasses(given, false).fails);
}

// The report gives the colour on the picture's scale; the swatch shows it as 8-bit levels.
TEST(Correction, ReportsOnThePicturesScale) {
  std::vector<int> reported;
  const TCorrection deep = Estimate(
      TRemovalKind::Additive, {230 * 257, 220 * 257, 200 * 257, 60 * 257, 50 * 257, 40 * 257}, DisplayLight(tmSRGB, {}),
      16,
      [&](TReportStage, std::int64_t, int r, int g, int b) {
        reported = {r, g, b};
      },
      nullptr);
  const TCorrection shallow =
      Estimate(TRemovalKind::Additive, {230, 220, 200, 60, 50, 40}, DisplayLight(tmSRGB, {}), 8, {});
  EXPECT_EQ(reported, (std::vector<int>{deep.Colour()[0], deep.Colour()[1], deep.Colour()[2]}));
  EXPECT_GT(deep.Colour()[0], 255);
  EXPECT_EQ(deep.Trounded(), shallow.Trounded());
  EXPECT_EQ(deep.Swatch(), shallow.Swatch());
}

}  // namespace
}  // namespace detint::removal

namespace detint::removal {
namespace {

// An estimate from the points' light is the estimate from the points, report for report and
// sample for sample, at either depth and in either model; and a table kept for one estimate from
// light is not given to another from different light.
TEST(Correction, FromLightIsTheEstimateOfThePointsOfThatLight) {
  const TLight light = DisplayLight(tmMeasuredGamma, {2.02334, 2.126775, 1.970057, 61.3, 147.26, 11.52, {}});
  for (const TRemovalKind kind : {TRemovalKind::Additive, TRemovalKind::Multiplicative}) {
    for (const int depth : {8, 16}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth
                                      << (kind == TRemovalKind::Additive ? " additive" : " filter"));
      const int scale = depth == 16 ? 257 : 1;
      const TPoints points{230 * scale, 220 * scale, 200 * scale, 60 * scale, 50 * scale, 40 * scale};
      const TSampleScale& samples = depth == 16 ? kScale16 : kScale8;
      TPointLight lit;
      const int white[3] = {points.BR, points.BG, points.BB}, black[3] = {points.DR, points.DG, points.DB};
      for (int c = 0; c < 3; ++c) {
        lit.white[c] = LevelToLum(white[c], static_cast<TChannel>(c), light.model, light.params, samples);
        lit.black[c] = LevelToLum(black[c], static_cast<TChannel>(c), light.model, light.params, samples);
      }
      std::vector<std::int64_t> reports[2];
      const auto recorder = [](std::vector<std::int64_t>& into) {
        return [&into](TReportStage, std::int64_t t, int r, int g, int b) { into.insert(into.end(), {t, r, g, b}); };
      };
      const TCorrection fromPoints = Estimate(kind, points, light, depth, recorder(reports[0]));
      const TCorrection fromLight = EstimateFromLight(kind, lit, light, depth, recorder(reports[1]));
      EXPECT_EQ(reports[0], reports[1]);
      EXPECT_EQ(reports[0].size(), 16u);
      if (depth == 8) {
        EXPECT_EQ(fromPoints.Table8().map.channel, fromLight.Table8().map.channel);
      } else {
        EXPECT_EQ(fromPoints.Table16()->map, fromLight.Table16()->map);
        TPointLight other = lit;
        other.white[1] *= 0.9;
        other.black[0] *= 0.5;
        const TCorrection second = EstimateFromLight(kind, other, light, depth, {}, nullptr);
        const auto shared = std::make_shared<TTableCache16>();
        const auto first = EstimateFromLight(kind, lit, light, depth, {}, shared).Table16();
        EXPECT_NE(EstimateFromLight(kind, other, light, depth, {}, shared).Table16()->map, first->map);
        EXPECT_EQ(second.Table16()->map, EstimateFromLight(kind, other, light, depth, {}, shared).Table16()->map);
      }
    }
  }
}

}  // namespace
}  // namespace detint::removal
