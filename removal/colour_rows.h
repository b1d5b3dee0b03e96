// The colour samples of a picture held whole, row by row, whatever its kind and depth.
#pragma once

#include <cstdint>

#include "formats/picture.h"

namespace detint::removal {

// Reads red, green and blue of a run of pixels of one row, on the picture's scale: levels 0..255,
// or samples 0..65535 of a 16-bit picture; a grey sample counts for all three, alpha is left out.
class TColourRows {
 public:
  explicit TColourRows(const formats::TPicture& picture);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The full scale: 255, or 65535 for a 16-bit picture.
  int MaxLevel() const { return maxLevel_; }
  // Writes 3 x count values, red first, for the pixels left .. left + count - 1 of row j.
  void Read(int j, int left, int count, std::uint16_t* rgb) const;

 private:
  const formats::TPicture& picture_;
  const std::uint8_t* samples8_ = nullptr;
  const std::uint16_t* samples16_ = nullptr;
  int width_ = 0, height_ = 0, bands_ = 3, maxLevel_ = 255;
  bool grey_ = false;
};

}  // namespace detint::removal
