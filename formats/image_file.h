// Writing a picture of any depth to a file in a chosen format, and what that format leaves out.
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

// Writes picture to path as format, replacing any file there safely (the old file survives any
// failure): BMP by our own writer as a 24-bit picture of its colours, the others encoded through
// libvips with the metadata they hold, JPEG at quality (1..100). Throws EFormatError when the
// picture cannot be encoded, EFCreateError or EWriteError when the file cannot be written.
void SaveImageFile(const TSampleImage& picture, const std::string& path, TFileFormat format, int quality);

}  // namespace detint::formats
