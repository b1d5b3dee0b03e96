// Tone curves of a picture's colour profile: a stored level to relative linear light and back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour/checked.h"

namespace detint {

// One channel's curve, from an encoded value x (level / 255, or sample / 65535) to relative light:
// either one of the five parametric forms of colour profiles, with its parameters as stored, or a
// table of values sampled evenly over 0..1 and read by linear interpolation between entries. A
// profile's single gamma and its identity curve are the parametric form 0 (the identity is gamma 1).
//
// The parametric forms, with p = {g, a, b, c, d, e, f}:
//   0: y = x^g
//   1: y = (a·x + b)^g                 for x >= −b/a, else 0
//   2: y = (a·x + b)^g + c             for x >= −b/a, else c
//   3: y = (a·x + b)^g                 for x >= d,    else c·x
//   4: y = (a·x + b)^g + e             for x >= d,    else c·x + f
// The powers follow Power's rules; in the forms 1 to 4 the power of a base a·x + b that is not
// positive is 0, as the profile format reads it. A parametric curve is evaluated by its formula for
// any x, so a typed level outside 0..255 meets under form 0 the same errors as under a measured
// gamma. A table is defined on 0..1 only: x below 0 reads its first entry, above 1 its last.
struct TToneCurve {
  bool table = false;                 // a table rather than a parametric form
  int type = 0;                       // the parametric form, 0..4
  std::array<double, 7> p{1};         // g, a, b, c, d, e, f; those the form does not use are 0
  std::vector<std::uint16_t> values;  // the table's entries, at least 2; value / 65535 is the light

  bool operator==(const TToneCurve&) const = default;
};

// A gamma curve: the parametric form 0.
TToneCurve GammaCurve(double gamma);

// The light of the curve at x, in extended precision. Raises the errors of Power and of the
// checked arithmetic where the formula meets them; a table never fails.
Ext CurveLight(const TToneCurve& curve, Ext x);

// The exact inverse: the lowest x in 0..1 whose light is lum. A light at or below the curve's
// light at 0 gives 0, at or above its light at 1 gives 1; the formula's inverse for a parametric
// curve, a light in the gap a form 3 or 4 curve may leave at d giving d; for a table, the lowest
// segment that holds the light, inverted linearly (a flat segment gives its start). The curve
// must be usable (CurveFault gives nothing).
Ext CurveInverse(const TToneCurve& curve, double lum);

// Why the curve cannot serve as a transfer model, or nothing when it can: its parameters are out
// of range (a form other than 0..4, a gamma or slope a that is not positive, a negative slope c), it
// decreases somewhere on 0..1, it does not rise from 0 to 1, or its formula fails on 0..1.
std::optional<std::string> CurveFault(const TToneCurve& curve);

// Whether the curve is the sRGB curve: the parametric form 3 (or 4 with e = f = 0) with sRGB's
// parameters as a profile stores them (to 1/65536), or a table within 1/65535 of the sRGB curve at
// every entry.
bool IsSRGBCurve(const TToneCurve& curve);

// The curves of a picture's profile, red, green, blue (a grey profile's curve three times).
using TProfileCurves = std::array<TToneCurve, 3>;

}  // namespace detint
