// What a picture of samples loses when written in a format.
#pragma once

#include <string>
#include <vector>

#include "formats/file_format.h"
#include "formats/sample_raster.h"

namespace detint::formats {

// What a picture loses when written in a format.
struct TDropped {
  bool depth = false;                 // 16-bit samples written with 8 bits
  bool alpha = false;                 // the alpha channel left out
  std::vector<std::string> metadata;  // "ICC profile", "EXIF", "XMP": those the format does not hold
  bool Any() const { return depth || alpha || !metadata.empty(); }
};

// What writing picture as format drops: the 16 bits in BMP, JPEG and WebP, the alpha channel in
// BMP and JPEG, all metadata in BMP and the EXIF in TIFF.
TDropped DroppedBy(const TSampleRaster& picture, TFileFormat format);

}  // namespace detint::formats
