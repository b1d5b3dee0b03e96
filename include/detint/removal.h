// Detecting a picture's white and black points, estimating the overlay or filter that tints it,
// and removing it, on pixels held in memory (detint/image.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "detint/export.h"
#include "detint/image.h"
#include "detint/light.h"

namespace detint::lib {

enum class Removal { Additive, Multiplicative };

// A rectangle of a picture's pixels: its left column, top row, width and height.
struct DETINT_API Area {
  std::size_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Area&) const = default;
};

// Red, green and blue levels of the white and black points, on a scale of bits bits: levels
// 0..255 for 8, samples 0..65535 for 16.
struct DETINT_API Points {
  std::array<int, 3> white{}, black{};
  int bits = 8;
  // The bits of the picture the points are for where they are finer than its scale, else 0 (the
  // picture's bits are the points' bits). Robust detection on an 8-bit picture gives its means as
  // 16-bit samples (bits 16) with depth 8: an estimate from them is made for 8-bit pictures, with
  // the precision of the means, as detint-cli makes it. Only 0, bits, or 8 under bits 16.
  int depth = 0;
  // Where robust detection found the white and the black point; none for other points.
  std::optional<Area> whiteArea{}, blackArea{};

  // The bits of the picture the points are for.
  int PictureBits() const { return depth == 0 ? bits : depth; }
  bool operator==(const Points&) const = default;
};

// How points are detected: Extremes, each channel's highest and lowest sample (or past a share of
// the pixels, with a clip); Robust, points that stray pixels do not move.
enum class Detection { Extremes, Robust };

// The points of a picture. Extremes: on its own scale, each channel's highest and lowest sample,
// or with clip percent above 0 (below 50) the samples past that share of the brightest and darkest
// pixels, as detint-cli's --clip gives them. Robust: the mean colours of the lightest and darkest
// small areas, as detint-cli's --detect robust finds them, with the two areas; a 16-bit picture's
// means rounded to samples, an 8-bit picture's as 16-bit samples (257 x the mean level, rounded)
// with depth 8. Alpha is not looked at. Throws Error for a clip with Robust, and for a picture that
// robust detection cannot take (smaller than its area, or clipped nearly everywhere).
DETINT_API Points Detect(const ImageView& image, double clip = 0, Detection detection = Detection::Extremes);

class DETINT_API Estimate {
 public:
  Removal Kind() const;
  // The transparency of the overlay or the density of the filter, in percent, rounded, as
  // detint-cli reports it; and the colour's levels on the scale of the pictures it is for
  // (Points().PictureBits()).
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

// Estimates the overlay (from both points) or the filter (from the white point) in light, for
// pictures of the points' PictureBits(). Light Auto is sRGB here. Throws Error when the estimate
// fails, std::invalid_argument for points of other bits or depth than Points allows.
DETINT_API Estimate EstimateRemoval(Removal kind, const Points& points, const Light& light);
inline Estimate EstimateAdditive(const Points& points, const Light& light = Light::Srgb()) {
  return EstimateRemoval(Removal::Additive, points, light);
}
inline Estimate EstimateMultiplicative(const std::array<int, 3>& white, int bits = 8,
                                       const Light& light = Light::Srgb()) {
  return EstimateRemoval(Removal::Multiplicative, Points{white, {}, bits}, light);
}

// Writes the corrected pixels of from into to, a picture of the same size, channels and bits (it
// may be from itself); alpha is copied. A picture of the bits the estimate was made for
// (Points::PictureBits) is corrected through its tables; one of other bits has the points brought to
// its scale first, as detint-cli does with typed points. When some pixel makes the
// removal fail, throws that pixel's Error (the first in a scan down each column, left to right, as
// detint-cli) and leaves to as it was.
DETINT_API void Remove(const Estimate& estimate, const ImageView& from, const ImageView& to);

}  // namespace detint::lib
