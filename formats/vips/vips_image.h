// Pictures read whole and written through libvips, in the module: what the program's
// ReadSampleImage, ReadSampleImageBytes and EncodeSampleImage reach through the module's table.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/file_format.h"
#include "formats/image.h"

namespace detint::formats {

// Each does what the program's call it stands for says.
TSampleImage LoadSampleImage(int fd, TReadFormat format);
TSampleImage LoadSampleImageBytes(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> SaveSampleImage(const TSampleImage& image, TFileFormat format, int quality);

}  // namespace detint::formats
