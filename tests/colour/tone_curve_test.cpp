// Profile tone curves as a transfer model: their light, their inverse, the faults, and the sRGB test.
#include "colour/tone_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "colour/additive.h"
#include "colour/multiplicative.h"
#include "colour/transfer.h"

namespace detint {
namespace {

TDisplayParams Curves(const TToneCurve& curve) {
  TDisplayParams p;
  p.curves = {curve, curve, curve};
  return p;
}

TToneCurve Parametric(int type, std::array<double, 7> p) {
  TToneCurve c;
  c.type = type;
  c.p = p;
  return c;
}

TToneCurve Table(std::vector<std::uint16_t> values) {
  TToneCurve c;
  c.table = true;
  c.values = std::move(values);
  return c;
}

// sRGB's parameters as a profile stores them, in units of 1/65536.
double Stored(double v) { return std::nearbyint(v * 65536) / 65536; }

// A gamma curve is the measured-gamma model with a maximum of 1, bit for bit and fault for fault,
// both ways and through a whole estimate: the two models share Power, Round and the full light.
TEST(ToneCurve, GammaCurveIsTheMeasuredGammaModelWithUnitMaximum) {
  for (double gamma : {2.2, 1.8, 1.0, 2.0}) {
    SCOPED_TRACE(gamma);
    const TDisplayParams profile = Curves(GammaCurve(gamma));
    const TDisplayParams display{gamma, gamma, gamma, 1, 1, 1};
    for (int level = -3; level <= 300; ++level) {
      double a = 0, b = 0;
      const TFault fa = CaptureFault([&] { a = LevelToLum(level, chGreen, tmProfile, profile); });
      const TFault fb = CaptureFault([&] { b = LevelToLum(level, chGreen, tmMeasuredGamma, display); });
      ASSERT_EQ(fa, fb) << level;
      ASSERT_EQ(a, b) << level;
      if (level >= 0 && level <= 255) {
        ASSERT_EQ(LumToLevel(a, chGreen, tmProfile, profile), level);
        ASSERT_EQ(EncodeLum(a, chGreen, tmProfile, profile, kScale8),
                  EncodeLum(a, chGreen, tmMeasuredGamma, display, kScale8));
      }
    }
    const TPoints points{240, 200, 120, 40, 30, 20};
    const TAdditiveEstimate p = EstimateAdditive(points, tmProfile, profile, kScale8);
    const TAdditiveEstimate d = EstimateAdditive(points, tmMeasuredGamma, display, kScale8);
    EXPECT_EQ(p.T, d.T);
    EXPECT_EQ(p.Color(), d.Color());
    const TMultiplicativeEstimate mp = EstimateMultiplicative(points, tmProfile, profile, kScale16);
    const TMultiplicativeEstimate md = EstimateMultiplicative(points, tmMeasuredGamma, display, kScale16);
    EXPECT_EQ(mp.T, md.T);
    EXPECT_EQ(mp.STR, md.STR);
    EXPECT_EQ(mp.lumSTB, md.lumSTB);
  }
}

TEST(ToneCurve, InverseTakesTheLowestPointAndClampsAtTheEnds) {
  struct Case {
    const char* name;
    TToneCurve curve;
    double lum;
    int level;
  };
  const Case cases[] = {
      // Entries at x = 0, 1/4, 1/2, 3/4, 1; flat from 1/4 to 1/2.
      {"table, flat stretch: its start", Table({1000, 9000, 9000, 40000, 60000}), 9000.0 / 65535, 64},
      {"table, inside a segment", Table({1000, 9000, 9000, 40000, 60000}), 24500.0 / 65535, 159},
      {"table, below its first entry", Table({1000, 9000, 9000, 40000, 60000}), 0.001, 0},
      {"table, above its last entry", Table({1000, 9000, 9000, 40000, 60000}), 0.95, 255},
      // Linear part 0.5·x below 0.5 (up to 0.25), power part x from 0.5: the gap gives d.
      {"form 3, in the gap", Parametric(3, {1, 1, 0, 0.5, 0.5, 0, 0}), 0.4, 128},
      {"form 3, linear part", Parametric(3, {1, 1, 0, 0.5, 0.5, 0, 0}), 0.2, 102},
      {"form 3, power part", Parametric(3, {1, 1, 0, 0.5, 0.5, 0, 0}), 0.8, 204},
      // 0 up to x = 0.2, then (x − 0.2)^2 / 0.64: every light of 0 has its lowest point at 0.
      {"form 1, flat start", Parametric(1, {2, 1.25, -0.25, 0, 0, 0, 0}), 0, 0},
      {"form 2, above its floor", Parametric(2, {1, 1, 0, 0.1, 0, 0, 0}), 0.65, 140},
      {"form 4, offset parts", Parametric(4, {1, 0.5, 0, 0.1, 0.4, 0.5, 0.1}), 0.12, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CurveFault(c.curve), std::nullopt);
    EXPECT_EQ(LumToLevel(c.lum, chRed, tmProfile, Curves(c.curve)), c.level);
  }
  // A table is defined on 0..1: typed levels beyond read its end entries.
  const TDisplayParams table = Curves(Table({1000, 9000, 9000, 40000, 60000}));
  EXPECT_EQ(LevelToLum(-20, chBlue, tmProfile, table), 1000.0 / 65535);
  EXPECT_EQ(LevelToLum(400, chBlue, tmProfile, table), 60000.0 / 65535);
  EXPECT_EQ(FullLight(chBlue, tmProfile, table), 60000.0 / 65535);
}

TEST(ToneCurve, CurvesThatCannotServeSayWhy) {
  struct Case {
    const char* name;
    TToneCurve curve;
    std::string fault;
  };
  const Case cases[] = {
      {"decreasing table", Table({0, 30000, 20000, 65535}), "decreases"},
      {"flat table", Table({500, 500}), "does not rise from 0 to 1"},
      {"one entry", Table({500}), "has a table of fewer than two entries"},
      {"zero gamma", GammaCurve(0), "has a gamma that is not positive"},
      {"negative slope", Parametric(1, {2.2, -1, 1, 0, 0, 0, 0}), "decreases"},
      {"negative linear slope", Parametric(3, {2.2, 1, 0, -0.1, 0.1, 0, 0}), "decreases"},
      {"step down at d", Parametric(4, {1, 1, 0, 1, 0.5, 0, 0.2}), "decreases"},
      {"unknown form", Parametric(5, {1, 1, 0, 0, 0, 0, 0}), "is of a parametric type other than 0 to 4"},
      {"beyond the double range", Parametric(1, {30000, 30000, 0, 0, 0, 0, 0}),
       "cannot be evaluated on 0..1 (浮動小数点数のオーバーフロー)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CurveFault(c.curve).value_or("usable"), c.fault);
  }
}

TEST(ToneCurve, SrgbIsRecognisedAsStoredAndNothingElse) {
  const TToneCurve stored =
      Parametric(3, {Stored(2.4), Stored(1 / 1.055), Stored(0.055 / 1.055), Stored(1 / 12.92), Stored(0.04045), 0, 0});
  EXPECT_TRUE(IsSRGBCurve(stored));
  TToneCurve form4 = stored;
  form4.type = 4;
  EXPECT_TRUE(IsSRGBCurve(form4));
  form4.p[6] = 0.01;
  EXPECT_FALSE(IsSRGBCurve(form4));
  TToneCurve other = stored;
  other.p[0] = 2.2;
  EXPECT_FALSE(IsSRGBCurve(other));
  EXPECT_FALSE(IsSRGBCurve(GammaCurve(2.2)));

  // A table of the sRGB curve, rounded to 16 bits; one entry off by 2 is no longer sRGB.
  std::vector<std::uint16_t> values;
  for (int i = 0; i < 1024; ++i) {
    const double x = i / 1023.0;
    const double y = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    values.push_back(static_cast<std::uint16_t>(std::nearbyint(y * 65535)));
  }
  EXPECT_TRUE(IsSRGBCurve(Table(values)));
  values[500] += 2;
  EXPECT_FALSE(IsSRGBCurve(Table(values)));
}

}  // namespace
}  // namespace detint
