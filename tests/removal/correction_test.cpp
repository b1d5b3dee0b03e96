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
