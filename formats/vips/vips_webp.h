// WebP files written lossless by libwebp itself for the libvips module: libvips 8.14 cannot ask
// libwebp to keep the colour under fully transparent pixels, which it otherwise sets to black for
// a smaller file, and a lossless output must keep every pixel of the picture.
#pragma once

#include <cstdint>
#include <vector>
#include <vips/vips8>

namespace detint::formats {

// The WebP file of an 8-bit RGB or RGBA image, lossless with every colour kept, and its ICC
// profile, EXIF and XMP as they are. Throws EFormatError "cannot write the picture: ..." when
// libwebp fails, and vips::VError when the image cannot be made.
std::vector<std::uint8_t> EncodeWebpLossless(const vips::VImage& image);

}  // namespace detint::formats
