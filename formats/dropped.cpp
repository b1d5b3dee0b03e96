// What a picture loses when written in a format.
#include "formats/dropped.h"

#include "formats/file_format.h"

namespace detint::formats {

TDropped DroppedBy(const TSampleRaster& picture, TFileFormat format) {
  TDropped dropped;
  dropped.depth = picture.BitsPerSample() == 16 && !Holds16Bits(format);
  dropped.alpha = picture.HasAlpha() && !HoldsAlpha(format);
  for (const std::string& name : picture.MetadataNames()) {
    if (format == TFileFormat::Bmp || (format == TFileFormat::Tiff && name == "EXIF")) dropped.metadata.push_back(name);
  }
  return dropped;
}

}  // namespace detint::formats
