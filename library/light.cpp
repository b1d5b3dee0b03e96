// The light, as the library's callers give it, and as the removal layer takes it.
#include "detint/light.h"

#include <cmath>

#include "detint/error.h"
#include "library/internal_light.h"

namespace detint::lib {

Light Light::Srgb() { return Light{}; }

// Nothing is checked here; a NaN or infinite figure is refused only when InternalLight converts
// the light.
Light Light::Gamma(const std::array<double, 3>& gammas, const std::array<double, 3>& maxima) {
  return Light{Kind::Gamma, gammas, maxima};
}

Light Light::Auto() { return Light{Kind::Auto, {}, {}}; }

// Auto leaves the switch for the last return, which also gives a value outside the enumeration a
// name.
std::string Light::Name() const {
  switch (kind) {
    case Kind::Srgb:
      return "srgb";
    case Kind::Gamma:
      return "gamma";
    case Kind::Auto:
      break;
  }
  return "auto";
}

// Srgb and Auto both leave at the first line, so their gammas and maxima are never looked at.
removal::TLight InternalLight(const Light& light) {
  if (light.kind != Light::Kind::Gamma) return removal::DisplayLight(tmSRGB, {});
  for (int c = 0; c < 3; ++c) {
    if (!std::isfinite(light.gammas[c]) || !std::isfinite(light.maxima[c]))
      throw Error(Say(Tr("the gammas and maxima of the gamma light must be finite numbers")));
  }
  // The three gammas come first, then the three maxima, not in pairs by channel.
  const TDisplayParams params{light.gammas[0], light.gammas[1], light.gammas[2],
                              light.maxima[0], light.maxima[1], light.maxima[2]};
  return removal::DisplayLight(tmMeasuredGamma, params);
}

}  // namespace detint::lib
