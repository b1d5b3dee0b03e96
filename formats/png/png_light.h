// The chunks of a PNG file that declare the light of its samples (sRGB, gAMA, cHRM), read from the
// file's bytes: libvips keeps none of them. Also the same chunks made for a PNG file written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/light_marks.h"
#include "formats/tiff/tiff_directory.h"

namespace detint::formats {

// Reads the chunks before the image data of the PNG file that read gives into marks (pngSrgb,
// pngGama, pngChrm and their faults). A chunk the file repeats counts once, the first; one after
// the image data, or whose CRC does not match, counts for nothing; a gAMA of 0 or of a gamma beyond
// 1/8..8, an sRGB chunk of an unknown intent and a cHRM chunk of the wrong length or of
// chromaticities outside 0..1 are faults. Never throws; bytes that are not a PNG file give nothing.
void ReadPngLight(const TReadAt& read, TLightMarks& marks);

// The sRGB, gAMA and cHRM chunks of marks, whole (length, type, data, CRC), in that order: what a
// PNG file written from the picture carries after its header chunk.
std::vector<std::uint8_t> PngLightChunks(const TLightMarks& marks);

// The CRC of a PNG chunk over its type and data.
std::uint32_t PngCrc(const std::uint8_t* bytes, std::size_t size);

}  // namespace detint::formats
