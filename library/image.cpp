// The checks of a caller's pixels before any is read.
#include "detint/image.h"

#include <limits>
#include <stdexcept>

namespace detint::lib {

void CheckImage(const ImageView& image) {
  if (image.data == nullptr) throw std::invalid_argument("the picture has no pixels: its data is null");
  if (image.width == 0 || image.height == 0) throw std::invalid_argument("the picture has no pixels: its size is 0");
  if (image.channels != 3 && image.channels != 4)
    throw std::invalid_argument("a picture has 3 channels (RGB) or 4 (RGBA), not " + std::to_string(image.channels));
  if (image.bits != 8 && image.bits != 16)
    throw std::invalid_argument("a picture has 8 or 16 bits per sample, not " + std::to_string(image.bits));
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  if (image.width > kMax / image.height || image.width * image.height > kMax / 8)
    throw std::invalid_argument("the picture is too large to address");
  // The tables and scans index pixels with int where they go by column.
  if (image.width > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      image.height > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw std::invalid_argument("the picture is too wide or too high");
}

}  // namespace detint::lib
