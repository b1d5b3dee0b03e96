// The libvips saver of each format detint writes, with its options, in the module.
#pragma once

#include <array>
#include <cstdint>
#include <vector>
#include <vips/vips8>

#include "formats/file_format.h"
#include "formats/written_light.h"

namespace detint::formats {

// The saver's suffix and options for format, and the image it writes: JPEG drops the alpha.
// tiffTag is the Compression tag of the TIFF file the picture came from, 0 for any other: a TIFF
// is written with that compression when it is lossless and libvips writes it, and with deflate
// otherwise (a lossy original, or a picture from another format).
const char* SaverOf(TFileFormat format, int quality, int tiffTag, bool alpha, vips::VImage& image,
                    vips::VOption*& options);

// image's colours through map (and its alpha through alphaMap, when given) as TableMapped gives
// them, with the metadata an in-memory correction gives the result: no fields of the old file's
// encoding, no grey profile on an RGB result, the light declared as written says (a grey result of
// equal channels as one grey channel). Throws vips::VError when libvips fails.
vips::VImage MappedForWrite(const vips::VImage& image, const std::array<std::vector<std::uint16_t>, 3>& map,
                            const std::vector<std::uint16_t>* alphaMap, int outBits, const TWrittenLight& written);

}  // namespace detint::formats
