// CIELAB and the CIEDE2000 colour difference.
#include "colour/delta_e.h"

#include <cmath>
#include <numbers>

namespace detint {

// Each row sums to the X, Y or Z of full light in all three channels: about 0.95047, 1 and
// 1.08883.
const TMatrix3 kSrgbToXyz{
    {{0.4124564, 0.3575761, 0.1804375}, {0.2126729, 0.7151522, 0.0721750}, {0.0193339, 0.1191920, 0.9503041}}};

namespace {

constexpr double kPi = std::numbers::pi;

double LabCurve(double t) {
  constexpr double kEpsilon = 216.0 / 24389.0;
  constexpr double kKappa = 24389.0 / 27.0;
  // The branches meet at kEpsilon, where both give 6/29: there kKappa * t is 8, and 24/116 is
  // 6/29. At t = 0 the line gives 16/116, which makes L exactly the 0 of black.
  return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16) / 116;
}

double Degrees(double radians) { return radians * 180 / kPi; }
double Radians(double degrees) { return degrees * kPi / 180; }

// The hue angle in degrees, 0..360; 0 for a neutral.
double Hue(double b, double a) {
  if (a == 0 && b == 0) return 0;
  const double h = Degrees(std::atan2(b, a));
  // atan2 gives -180..180, so -90 becomes 270.
  return h < 0 ? h + 360 : h;
}

}  // namespace

TLab LabOfXyz(const TVector3& xyz, const TVector3& whiteXyz) {
  const double fx = LabCurve(xyz[0] / whiteXyz[0]);
  const double fy = LabCurve(xyz[1] / whiteXyz[1]);
  const double fz = LabCurve(xyz[2] / whiteXyz[2]);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

TLab LabOfRgb(const TVector3& rgb, const TMatrix3& toXyz) {
  TVector3 xyz{}, white{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      xyz[r] += toXyz[r][c] * rgb[c];
      // Summing the row is the XYZ of rgb (1, 1, 1), so equal channels come out with a and b at 0,
      // up to rounding, whatever the primaries.
      white[r] += toXyz[r][c];
    }
  }
  return LabOfXyz(xyz, white);
}

// Sharma, Wu and Dalal, "The CIEDE2000 color-difference formula" (2005), equations 1 to 22.
double DeltaE2000(const TLab& one, const TLab& other) {
  const double c1 = std::hypot(one.a, one.b);
  const double c2 = std::hypot(other.a, other.b);
  const double cMean = (c1 + c2) / 2;
  const double c7 = std::pow(cMean, 7);
  // Stretches a by nearly half for colours close to grey and hardly at all for vivid ones.
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * one.a;
  const double a2 = (1 + g) * other.a;
  const double cp1 = std::hypot(a1, one.b);
  const double cp2 = std::hypot(a2, other.b);
  const double hp1 = Hue(one.b, a1);
  const double hp2 = Hue(other.b, a2);

  const double dL = other.L - one.L;
  const double dC = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = hp2 - hp1;
    // Takes the short way round the circle: hues 350 and 10 give -340, which becomes 20.
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(Radians(dh / 2));

  const double lMean = (one.L + other.L) / 2;
  const double cpMean = (cp1 + cp2) / 2;
  double hMean = hp1 + hp2;
  // With a grey on one side its hue is 0, so the undivided sum is already the other colour's hue.
  // Otherwise hues over 180 apart average across 0: 350 and 20 give (370 - 360) / 2 = 5.
  if (cp1 * cp2 != 0) {
    if (std::fabs(hp1 - hp2) <= 180)
      hMean /= 2;
    else
      hMean = hMean < 360 ? (hMean + 360) / 2 : (hMean - 360) / 2;
  }
  const double t = 1 - 0.17 * std::cos(Radians(hMean - 30)) + 0.24 * std::cos(Radians(2 * hMean)) +
                   0.32 * std::cos(Radians(3 * hMean + 6)) - 0.20 * std::cos(Radians(4 * hMean - 63));
  const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double cp7 = std::pow(cpMean, 7);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  const double l50 = (lMean - 50) * (lMean - 50);
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sc = 1 + 0.045 * cpMean;
  const double sh = 1 + 0.015 * cpMean * t;
  const double rt = -std::sin(Radians(2 * dTheta)) * rc;
  const double l = dL / sl, c = dC / sc, h = dH / sh;
  // The cross term can be negative, but rt stays within -2..2, so the sum under the root does not
  // fall below 0 beyond rounding.
  return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

}  // namespace detint
