// EXIF blocks without their thumbnail, so that a corrected picture does not carry a preview of the
// picture as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace detint::formats {

// The EXIF block (with or without its "Exif\0\0" start, as libvips holds it) without its thumbnail:
// the first directory's link to the second, IFD1, where the thumbnail is described, is set to none,
// so that readers and writers see no thumbnail, and a JPEG thumbnail's own bytes are cleared for
// writers that copy the block as it is. A block that cannot be read that far comes back as it is.
std::vector<std::uint8_t> ExifWithoutThumbnail(const std::uint8_t* data, std::size_t size);

}  // namespace detint::formats
