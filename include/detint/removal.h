// Detecting a picture's white and black points, estimating the overlay or filter that tints it,
// and removing it, on pixels held in memory (detint/image.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "detint/export.h"
#include "detint/image.h"
#include "detint/light.h"

namespace detint::lib {

enum class Removal { Additive, Multiplicative };

// Red, green and blue levels of the white and black points, on a scale of bits bits: levels
// 0..255 for 8, samples 0..65535 for 16.
struct DETINT_API Points {
  std::array<int, 3> white{}, black{};
  int bits = 8;
  bool operator==(const Points&) const = default;
};

// How points are detected: Extremes, each channel's highest and lowest sample (or past a share of
// the pixels, with a clip); Robust, points that stray pixels do not move.
enum class Detection { Extremes, Robust };

// The points of a picture on its own scale: each channel's highest and lowest sample, or with clip
// percent above 0 (below 50) the samples past that share of the brightest and darkest pixels, as
// detint-cli's --clip gives them. Alpha is not looked at. Robust detection is not available yet:
// it throws Error.
DETINT_API Points Detect(const ImageView& image, double clip = 0, Detection detection = Detection::Extremes);

class DETINT_API Estimate {
 public:
  Removal Kind() const;
  // The transparency of the overlay or the density of the filter, in percent, rounded, as
  // detint-cli reports it; and the colour's levels on the points' scale.
  std::int64_t Transparency() const;
  std::array<int, 3> Colour() const;
  const lib::Points& Points() const;  // the black point is not used by a multiplicative estimate
  const lib::Light& Light() const;

  struct State;

 private:
  friend DETINT_API Estimate EstimateRemoval(Removal, const lib::Points&, const lib::Light&);
  friend DETINT_API void Remove(const Estimate&, const ImageView&, const ImageView&);
  explicit Estimate(std::shared_ptr<const State> state);
  std::shared_ptr<const State> state_;
};

// Estimates the overlay (from both points) or the filter (from the white point) in light. Light
// Auto is sRGB here. Throws Error when the estimate fails.
DETINT_API Estimate EstimateRemoval(Removal kind, const Points& points, const Light& light);
inline Estimate EstimateAdditive(const Points& points, const Light& light = Light::Srgb()) {
  return EstimateRemoval(Removal::Additive, points, light);
}
inline Estimate EstimateMultiplicative(const std::array<int, 3>& white, int bits = 8,
                                       const Light& light = Light::Srgb()) {
  return EstimateRemoval(Removal::Multiplicative, Points{white, {}, bits}, light);
}

// Writes the corrected pixels of from into to, a picture of the same size, channels and bits (it
// may be from itself); alpha is copied. A picture of other bits than the estimate's points has
// them brought to its scale first, as detint-cli does with typed points. When some pixel makes the
// removal fail, throws that pixel's Error (the first in a scan down each column, left to right, as
// detint-cli) and leaves to as it was.
DETINT_API void Remove(const Estimate& estimate, const ImageView& from, const ImageView& to);

}  // namespace detint::lib
