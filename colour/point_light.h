// The white and black points as light rather than levels: what a fit to many patches gives.
#pragma once

#include <array>

namespace detint {

// Per channel, [0] red, [1] green, [2] blue, the light LevelToLum gives (absolute under
// tmMeasuredGamma, relative otherwise).
struct TPointLight {
  std::array<double, 3> white{};
  std::array<double, 3> black{};
  bool operator==(const TPointLight&) const = default;
};

}  // namespace detint
