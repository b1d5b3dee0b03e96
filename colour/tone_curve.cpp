// Tone curves: their light, their inverse, whether they can serve as a model, and the sRGB test.
#include "colour/tone_curve.h"

#include <algorithm>
#include <cmath>

#include "colour/transfer.h"

namespace detint {

namespace {

constexpr Ext kTableScale = 65535;

// The power part of the forms 1 to 4: (a·x + b)^g, 0 where a·x + b is not positive. The forms
// 1 and 2 switch at x = −b/a, where the base is 0; testing the base rather than x keeps a base
// rounded just below 0 at that point from reaching Power.
Ext PowerPart(const TToneCurve& c, Ext x) {
  const Ext base = Add(Mul(c.p[1], x), c.p[2]);
  return base > 0 ? Power(base, c.p[0]) : 0;
}

Ext TableLight(const std::vector<std::uint16_t>& v, Ext x) {
  const std::size_t last = v.size() - 1;
  if (x <= 0) return v.front() / kTableScale;
  if (x >= 1) return v.back() / kTableScale;
  const Ext position = x * static_cast<Ext>(last);
  std::size_t i = static_cast<std::size_t>(position);
  if (i >= last) i = last - 1;
  const Ext t = position - static_cast<Ext>(i);
  return (v[i] + t * (static_cast<Ext>(v[i + 1]) - v[i])) / kTableScale;
}

// The lowest x whose table light is lum, lum lying strictly between the first and last entries.
Ext TableInverse(const std::vector<std::uint16_t>& v, Ext y) {
  // The first entry after the start that reaches y ends the lowest segment holding it; the entry
  // before it lies below y, so the segment is not flat.
  const auto end =
      std::lower_bound(v.begin() + 1, v.end(), y, [](std::uint16_t entry, Ext light) { return entry < light; });
  const std::size_t i = static_cast<std::size_t>(end - v.begin()) - 1;
  const Ext within = (y - v[i]) / (static_cast<Ext>(v[i + 1]) - v[i]);
  return (static_cast<Ext>(i) + within) / static_cast<Ext>(v.size() - 1);
}

// The sRGB curve itself, for comparing tables with it.
Ext SRGBLight(Ext x) {
  if (x <= 0.04045L) return x / 12.92L;
  return Power((x + 0.055L) / 1.055L, 2.4L);
}

// A parameter as a profile stores it, in units of 1/65536.
bool StoredAs(double parameter, Ext value) {
  return std::fabs(std::nearbyint(parameter * 65536.0) - value * 65536) < 1;
}

}  // namespace

TToneCurve GammaCurve(double gamma) {
  TToneCurve c;
  c.p = {gamma, 0, 0, 0, 0, 0, 0};
  return c;
}

Ext CurveLight(const TToneCurve& c, Ext x) {
  if (c.table) return TableLight(c.values, x);
  switch (c.type) {
    case 0:
      return Power(x, c.p[0]);
    case 1:
      return PowerPart(c, x);
    case 2:
      return Add(PowerPart(c, x), c.p[3]);
    case 3:
      return x >= c.p[4] ? PowerPart(c, x) : Mul(c.p[3], x);
    default:
      return x >= c.p[4] ? Add(PowerPart(c, x), c.p[5]) : Add(Mul(c.p[3], x), c.p[6]);
  }
}

Ext CurveInverse(const TToneCurve& c, double lum) {
  if (c.table) {
    // A light held as a double cannot tell an entry's value from its neighbours closer than its
    // last bit: such a light is the entry's own, so a light read from a flat stretch comes back to
    // the stretch's start rather than to the segment after it.
    Ext y = lum * kTableScale;
    if (std::fabs(y - std::nearbyint(y)) < 1e-9L) y = std::nearbyint(y);
    if (y <= c.values.front()) return 0;
    if (y >= c.values.back()) return 1;
    return TableInverse(c.values, y);
  }
  if (lum <= CurveLight(c, 0)) return 0;
  if (lum >= CurveLight(c, 1)) return 1;
  const Ext g = c.p[0], a = c.p[1], b = c.p[2], slope = c.p[3], d = c.p[4];
  const Ext exponent = Div(1, g);
  // x from the power part's light y, (a·x + b)^g = y.
  const auto powerInverse = [&](Ext y) { return Div(Sub(Power(y, exponent), b), a); };
  Ext x = 0;
  switch (c.type) {
    case 0:
      x = Power(lum, exponent);
      break;
    case 1:
      x = powerInverse(lum);
      break;
    case 2:
      x = powerInverse(Sub(lum, c.p[3]));
      break;
    default: {
      const Ext offset = c.type == 4 ? c.p[5] : 0;
      const Ext linearOffset = c.type == 4 ? c.p[6] : 0;
      // Below d the linear part; from d the power part, which may start above where the linear
      // part ends: a light in that gap gives d.
      if (d > 0 && lum < Add(Mul(slope, d), linearOffset))
        x = Div(Sub(lum, linearOffset), slope);
      else if (lum <= Add(PowerPart(c, d), offset))
        x = d;
      else
        x = powerInverse(Sub(lum, offset));
    }
  }
  return std::clamp<Ext>(x, 0, 1);
}

std::optional<std::string> CurveFault(const TToneCurve& c) {
  Ext first = 0, last = 0;
  if (c.table) {
    if (c.values.size() < 2) return "has a table of fewer than two entries";
    if (!std::is_sorted(c.values.begin(), c.values.end())) return "decreases";
    first = c.values.front();
    last = c.values.back();
  } else {
    if (c.type < 0 || c.type > 4) return "is of a parametric type other than 0 to 4";
    if (!(c.p[0] > 0)) return "has a gamma that is not positive";
    if (c.type > 0 && !(c.p[1] > 0)) return "decreases";
    if (c.type >= 3 && c.p[3] < 0) return "decreases";
    try {
      first = CurveLight(c, 0);
      last = ToDouble(CurveLight(c, 1));
      // The linear part must end at or below where the power part starts. Profiles meant to be
      // continuous there (the L* curve) store parameters rounded to 1/65536, which can leave the
      // power part starting a hair lower; a step down of less than a 16-bit step is that rounding.
      const Ext d = c.p[4];
      if (c.type >= 3 && d > 0 && d <= 1) {
        const Ext offset = c.type == 4 ? c.p[5] : 0;
        const Ext linearOffset = c.type == 4 ? c.p[6] : 0;
        const Ext step = Sub(Add(PowerPart(c, d), offset), Add(Mul(c.p[3], d), linearOffset));
        if (step < -1 / kTableScale) return "decreases";
      }
    } catch (const EMathError& e) {
      return "cannot be evaluated on 0..1 (" + e.Message() + ")";
    }
  }
  if (!(last > first)) return "does not rise from 0 to 1";
  return std::nullopt;
}

bool IsSRGBCurve(const TToneCurve& c) {
  if (c.table) {
    if (c.values.size() < 2) return false;
    const Ext last = static_cast<Ext>(c.values.size() - 1);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      if (std::fabs(c.values[i] - SRGBLight(i / last) * kTableScale) > 1) return false;
    }
    return true;
  }
  if (c.type != 3 && !(c.type == 4 && c.p[5] == 0 && c.p[6] == 0)) return false;
  return StoredAs(c.p[0], 2.4L) && StoredAs(c.p[1], 1 / 1.055L) && StoredAs(c.p[2], 0.055L / 1.055L) &&
         StoredAs(c.p[3], 1 / 12.92L) && StoredAs(c.p[4], 0.04045L);
}

}  // namespace detint
