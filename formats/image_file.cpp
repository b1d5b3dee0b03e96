// Writing a picture of any depth to a file in a chosen format.
#include "formats/image_file.h"

#include "files/safe_file.h"
#include "formats/bmp_bridge.h"
#include "formats/file_format.h"
#include "picture/bmp_writer.h"

namespace detint::formats {

// Reports what a format would lose of a picture, and saves a picture in that format. Saving first
// brings the samples to a depth the format holds, then sends BMP to its own writer and encodes the
// rest in memory.
TDropped DroppedBy(const TSampleImage& picture, TFileFormat format) {
  TDropped dropped;
  dropped.depth = picture.BitsPerSample() == 16 && !Holds16Bits(format);
  dropped.alpha = picture.HasAlpha() && !HoldsAlpha(format);
  for (const std::string& name : picture.MetadataNames()) {
    if (format == TFileFormat::Bmp || (format == TFileFormat::Tiff && name == "EXIF")) dropped.metadata.push_back(name);
  }
  return dropped;
}

TSampleImage ForFormat(const TSampleImage& picture, TFileFormat format) {
  return Holds16Bits(format) ? picture : picture.Reduced8();
}

void SaveImageFile(const TSampleImage& picture, const std::string& path, TFileFormat format, int quality) {
  const TSampleImage held = ForFormat(picture, format);
  if (format == TFileFormat::Bmp) {
    // quality plays no part on this path.
    SaveBmp(PictureOf(held), path);
    return;
  }
  const std::vector<std::uint8_t> bytes = held.Encode(format, quality);
  // Encoding is complete before path is handed on, so an encoder that throws leaves the file there
  // as it was.
  WriteFileSafely(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace detint::formats
