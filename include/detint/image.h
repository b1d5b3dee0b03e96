// Pixels held in memory by the caller, as the library reads and writes them.
#pragma once

#include <cstddef>

#include "detint/export.h"

namespace detint::lib {

// width x height pixels, rows top first, with no gap between pixels or rows: channels samples a
// pixel (3: red, green, blue; 4: red, green, blue, alpha), each of bits bits (8: one byte; 16: a
// std::uint16_t in the machine's byte order). The caller keeps the memory; nothing is copied.
struct DETINT_API ImageView {
  void* data = nullptr;
  std::size_t width = 0, height = 0;
  int channels = 3;
  int bits = 8;

  std::size_t Samples() const { return width * height * static_cast<std::size_t>(channels); }
  std::size_t Bytes() const { return Samples() * static_cast<std::size_t>(bits / 8); }
};

// Throws std::invalid_argument unless image is a picture the library takes: data set, at least one
// pixel, 3 or 4 channels, 8 or 16 bits, and a size whose bytes can be counted.
DETINT_API void CheckImage(const ImageView& image);

}  // namespace detint::lib
