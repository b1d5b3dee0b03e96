// The libvips saver of each format detint writes, with its options, in the module.
#pragma once

#include <vips/vips8>

#include "formats/file_format.h"

namespace detint::formats {

// The saver's suffix and options for format, and the image it writes: JPEG drops the alpha.
// tiffTag is the Compression tag of the TIFF file the picture came from, 0 for any other: a TIFF
// is written with that compression when it is lossless and libvips writes it, and with deflate
// otherwise (a lossy original, or a picture from another format).
const char* SaverOf(TFileFormat format, int quality, int tiffTag, bool alpha, vips::VImage& image,
                    vips::VOption*& options);

}  // namespace detint::formats
