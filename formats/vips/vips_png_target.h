// A libvips target that writes a PNG file into an open descriptor with one eXIf chunk, for the
// savers of the libvips module (see png_exif.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#include <vips/vips8>

#include "formats/png/png_exif.h"

namespace detint::formats {

// What a filtered target writes through; lives as long as the target.
struct TFilteredDescriptor {
  int fd = -1;
  TSingleExifFilter filter;
  std::vector<std::uint8_t> kept;
  int error = 0;  // errno of a write that failed
};

// Writes size bytes into fd, retrying interrupted and partial writes; 0, or errno on failure.
int WriteFully(int fd, const std::uint8_t* data, std::size_t size);

// A target whose bytes go through sink's filter into sink.fd.
vips::VTarget FilteredTarget(TFilteredDescriptor& sink);

}  // namespace detint::formats
