// Refusing a picture that would cost more than it may.
#include "formats/read_limits.h"

#include <cstdio>
#include <string>

#include "formats/errors.h"

namespace detint::formats {

namespace {

// A size in bytes for people: MiB below a GiB, GiB above, with one decimal.
std::string SizeText(std::uint64_t bytes) {
  char text[32];
  const double mib = static_cast<double>(bytes) / (1 << 20);
  if (mib < 1024)
    std::snprintf(text, sizeof text, "%.1f MiB", mib);
  else
    std::snprintf(text, sizeof text, "%.1f GiB", mib / 1024);
  return text;
}

}  // namespace

void CheckPictureSize(std::uint64_t width, std::uint64_t height, std::uint64_t heldBytes, bool whole,
                      const TReadLimits& limits) {
  // Both sides of a header are below 2^32, so their product fits.
  if (width * height > limits.maxPixels) {
    throw EFormatError(Tr("the picture is %1 x %2 pixels, more than the %3 pixels a picture may have (--max-pixels)",
                          width, height, limits.maxPixels));
  }
  if (!whole || limits.availableMemory == nullptr) return;
  const std::uint64_t available = limits.availableMemory();
  if (available != 0 && heldBytes > available) {
    throw EFormatError(Tr("the picture is %1 x %2 pixels: read whole it takes %3 of memory, more than the %4 available",
                          width, height, SizeText(heldBytes), SizeText(available)));
  }
}

}  // namespace detint::formats
