// Tests of a roll's pool: medians in linear light, the points that give a cast back, and the
// robust distance that flags the pictures unlike the rest.
#include "removal/roll_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "colour/additive.h"
#include "colour/multiplicative.h"

namespace detint::removal {
namespace {

TEST(RollPool, TakesTheMedianOfEachFigureApart) {
  struct Case {
    const char* name;
    std::vector<TRollCast> casts;
    TRollCast expected;
  };
  const Case cases[] = {
      {"one", {{0.8, {0.5, 0.3, 0.1}}}, {0.8, {0.5, 0.3, 0.1}}},
      // Each figure has its own median: the pool's colour comes from no one picture.
      {"odd count", {{0.8, {0.5, 0.9, 0.1}}, {0.1, {0.4, 0.3, 0.2}}, {0.7, {0.6, 0.2, 0.0}}}, {0.7, {0.5, 0.3, 0.1}}},
      {"even count: the mean of the middle two",
       {{0.80, {0.5, 0.3, 0.1}}, {0.70, {0.4, 0.2, 0.3}}, {0.75, {0.6, 0.1, 0.2}}, {0.10, {0.0, 0.9, 0.0}}},
       {0.725, {0.45, 0.25, 0.15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRollCast pool = PooledCast(c.casts);
    EXPECT_NEAR(pool.t, c.expected.t, 1e-15);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pool.colour[k], c.expected.colour[k], 1e-15) << k;
  }
}

// The points of a cast, estimated again in the same light, give the cast back to the rounding of
// 16-bit samples, whether the light is sRGB or a display's with unequal maxima.
TEST(RollPool, ThePointsOfACastGiveItBack) {
  const TLight srgb = DisplayLight(tmSRGB, {});
  const TLight gamma = DisplayLight(tmMeasuredGamma, {2.02334, 2.126775, 1.970057, 61.3, 147.26, 11.52, {}});
  const TRollCast cast{0.625, {0.42, 0.17, 0.05}};
  for (const TLight* light : {&srgb, &gamma}) {
    SCOPED_TRACE(light->name);
    for (TRemovalKind kind : {TRemovalKind::Additive, TRemovalKind::Multiplicative}) {
      SCOPED_TRACE(kind == TRemovalKind::Additive ? "additive" : "multiplicative");
      TRollCast c = cast;
      // A filter's transparency is its least white channel: the colour of that channel is 0.
      if (kind == TRemovalKind::Multiplicative) c.colour[2] = 0;
      const TPoints p = PointsOfCast(c, kind, *light);
      if (kind == TRemovalKind::Multiplicative) {
        EXPECT_EQ((std::array{p.DR, p.DG, p.DB}), (std::array{0, 0, 0}));
      }
      for (int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        const TRollCast back = CastOf(EstimateFine(kind, p, *light, depth, {}));
        EXPECT_NEAR(back.t, c.t, 2e-4);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(back.colour[k], c.colour[k], 2e-4) << k;
      }
    }
  }
}

TEST(RollPool, FlagsWhatLiesBeyondThreeRobustSpreads) {
  const TRollFigures pool{0.9, 0.8, 0.7, 0.1, 0.2, 0.3};
  std::vector<TRollFigures> own(9, pool);
  // Scatter of 0.02 on the first figure: the spread is 1.4826 x its median deviation.
  for (std::size_t k = 0; k < own.size(); ++k) own[k][0] += (k % 2 ? 0.02 : -0.02);
  own[3][4] += 0.2;    // far on one figure
  own[5][1] += 0.025;  // within 3 x the floor of 0.01
  const TRollDistances d = RollDistances(own, pool);
  EXPECT_NEAR(d.spread[0], 1.4826 * 0.02, 1e-12);
  EXPECT_EQ(d.spread[1], kRollSpreadFloor);
  EXPECT_NEAR(d.distance[3], 0.2 / kRollSpreadFloor, 1e-9);
  EXPECT_NEAR(d.distance[5], 0.025 / kRollSpreadFloor, 1e-9);
  for (std::size_t k = 0; k < own.size(); ++k) EXPECT_EQ(d.flagged[k], k == 3) << k;
}

TEST(RollPool, FiguresAreWhatTheCastMakesOfWhiteAndBlack) {
  const TRollCast cast{0.75, {0.4, 0.2, 0.0}};
  const TRollFigures overlay = FiguresOf(cast, TRemovalKind::Additive);
  const TRollFigures filter = FiguresOf(cast, TRemovalKind::Multiplicative);
  const double white[3] = {0.85, 0.8, 0.75}, black[3] = {0.1, 0.05, 0.0};
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(overlay[k], white[k]);
    EXPECT_DOUBLE_EQ(overlay[k + 3], black[k]);
    EXPECT_DOUBLE_EQ(filter[k], white[k]);
    EXPECT_EQ(filter[k + 3], 0.0);
  }
}

}  // namespace
}  // namespace detint::removal
