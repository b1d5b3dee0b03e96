// What a picture loses when written in a format, and the picture as that format holds it.
#pragma once

#include <string>
#include <vector>

#include "formats/file_format.h"
#include "formats/image.h"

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
TDropped DroppedBy(const TSampleImage& picture, TFileFormat format);

// The picture as format holds it: reduced to 8 bits per sample (s / 257 rounded) for a format
// without 16-bit samples, as it is otherwise.
TSampleImage ForFormat(const TSampleImage& picture, TFileFormat format);

}  // namespace detint::formats
