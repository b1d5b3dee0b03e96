// The light a picture is corrected in: sRGB, a display's measured gammas, or the picture's own.
#pragma once

#include <array>
#include <string>

#include "detint/export.h"

namespace detint::lib {

struct DETINT_API Light {
  enum class Kind { Srgb, Gamma, Auto };

  Kind kind = Kind::Srgb;
  // Under Gamma: red, green and blue, each channel's gamma and its maximum luminance (cd/m²).
  std::array<double, 3> gammas{}, maxima{};

  // The sRGB curve.
  static Light Srgb();
  // A display measured with these gammas and maxima; each must be a finite number.
  static Light Gamma(const std::array<double, 3>& gammas, const std::array<double, 3>& maxima);
  // The curves of the ICC profile a file carries where it has one, sRGB otherwise. A picture in
  // memory carries none, so it is corrected under sRGB.
  static Light Auto();

  // "srgb", "gamma" or "auto", as detint-cli's --model names them.
  std::string Name() const;
  bool operator==(const Light&) const = default;
};

}  // namespace detint::lib
