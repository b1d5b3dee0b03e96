// Pictures read whole and written through libvips, in the module: what the program's
// ReadSampleRaster, ReadSampleRasterBytes and EncodeSampleRaster reach through the module's table.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/file_format.h"
#include "formats/sample_raster.h"

namespace detint::formats {

// Each does what the program's call it stands for says.
TSampleRaster LoadSampleRaster(int fd, TReadFormat format);
TSampleRaster LoadSampleRasterBytes(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> SaveSampleRaster(const TSampleRaster& image, TFileFormat format, int quality);

}  // namespace detint::formats
