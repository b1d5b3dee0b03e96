// Tests of a chart's reference values in a picture's RGB.
#include "icc/chart_colours.h"

#include <gtest/gtest.h>

namespace detint::icc {
namespace {

TEST(ChartColours, LabAndXyzIntoSrgb) {
  // ColorChecker's white patch and neutral 5, and a red beyond sRGB's gamut: the levels worked out
  // by hand, Lab (D50) to XYZ, Bradford to D65, sRGB's matrix and curve.
  const std::vector<TVector3> lab = EncodedRgb({{96.54, -0.43, 1.19}, {50.87, -0.15, -0.27}, {50, 90, 60}}, true, {});
  const TVector3 expected[3] = {{244.95, 245.22, 242.64}, {120.69, 121.2, 121.54}, {250.9, 0, 24.67}};
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(lab[k][c] * 255, expected[k][c], 0.1) << k << " " << c;
  }
  EXPECT_EQ(lab[2][1], 0.0);  // green below 0, clipped to the gamut's edge
  const std::vector<TVector3> xyz = EncodedRgb({{96.42, 100, 82.49}}, false, {});
  for (double v : xyz[0]) EXPECT_NEAR(v, 1, 2e-3);
  // A profile that is not one stands aside for sRGB.
  EXPECT_EQ(EncodedRgb({{50, 10, 10}}, true, {1, 2, 3})[0], EncodedRgb({{50, 10, 10}}, true, {})[0]);
  const TMatrix3 m = RgbToXyz({});
  EXPECT_NEAR(m[1][0] + m[1][1] + m[1][2], 1, 1e-3);
}

}  // namespace
}  // namespace detint::icc
