// The metadata of pictures read through libvips, and copying it between pictures.
#include "formats/vips/vips_metadata.h"

#include <cstring>

#include "formats/png/png_light.h"
#include "formats/tiff/exif_light.h"
#include "formats/tiff/exif_thumbnail.h"

namespace detint::formats {

// The header fields every image has; all other fields are metadata.
const std::set<std::string>& BaseFields() {
  static const std::set<std::string> fields = [] {
    std::set<std::string> names;
    VipsImage* blank = vips_image_new();
    gchar** list = vips_image_get_fields(blank);
    for (gchar** p = list; *p != nullptr; ++p) names.insert(*p);
    g_strfreev(list);
    g_object_unref(blank);
    return names;
  }();
  return fields;
}

// Metadata that describes the file's own encoding rather than the picture; a writer would take
// it as a request (a bit depth, a palette) for the new file.
bool DescribesEncoding(const std::string& name) {
  return name == "bits-per-sample" || name == "palette-bit-depth" || name == "interlaced" ||
         name.rfind("vips-", 0) == 0;
}

// Whether an ICC profile is for grey pictures: its colour space field (bytes 16..19) is "GRAY".
bool GreyProfile(VipsImage* image) {
  const void* data = nullptr;
  std::size_t size = 0;
  if (vips_image_get_blob(image, "icc-profile-data", &data, &size) != 0 || size < 20) return false;
  return std::memcmp(static_cast<const char*>(data) + 16, "GRAY", 4) == 0;
}

// The ICC profile a picture carries; empty when it has none (asked first, so no error is left).
std::vector<std::uint8_t> IccProfileOf(VipsImage* image) {
  const void* data = nullptr;
  std::size_t size = 0;
  if (vips_image_get_typeof(image, "icc-profile-data") == 0) return {};
  if (vips_image_get_blob(image, "icc-profile-data", &data, &size) != 0) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return {bytes, bytes + size};
}

TLightMarks LightMarksOf(VipsImage* image, const TReadAt* file) {
  TLightMarks marks;
  if (file != nullptr) ReadPngLight(*file, marks);
  const void* data = nullptr;
  std::size_t size = 0;
  if (vips_image_get_typeof(image, "exif-data") != 0 && vips_image_get_blob(image, "exif-data", &data, &size) == 0)
    ReadExifLight(static_cast<const std::uint8_t*>(data), size, marks);
  return marks;
}

int OrientationOf(VipsImage* image) {
  int orientation = 1;
  if (vips_image_get_typeof(image, "orientation") == 0 || vips_image_get_int(image, "orientation", &orientation) != 0)
    return 1;
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

void CopyMetadata(VipsImage* from, VipsImage* to, bool becameRgb) {
  gchar** list = vips_image_get_fields(from);
  for (gchar** p = list; *p != nullptr; ++p) {
    const std::string name = *p;
    if (BaseFields().count(name) != 0 || DescribesEncoding(name)) continue;
    // A grey profile does not describe the RGB picture a grey one becomes.
    if (becameRgb && name == "icc-profile-data" && GreyProfile(from)) continue;

    GValue value = G_VALUE_INIT;
    if (vips_image_get(from, *p, &value) == 0) {
      vips_image_set(to, *p, &value);
      g_value_unset(&value);
    }
  }
  g_strfreev(list);
  DropThumbnail(to);
  KeepOrientation(to);
}

void KeepOrientation(VipsImage* image) {
  if (vips_image_get_typeof(image, "orientation") == 0 || vips_image_get_typeof(image, "exif-data") != 0) return;
  int orientation = 1;
  // The first orientation, the default, needs nothing to carry it.
  if (vips_image_get_int(image, "orientation", &orientation) != 0 || orientation <= 1 || orientation > 8) return;
  // "Exif\0\0", a little-endian TIFF header, and one directory of one entry: Orientation (274),
  // SHORT, one value.
  const std::uint8_t exif[] = {'E', 'x',  'i',  'f', 0,
                               0,   'I',  'I',  42,  0,
                               8,   0,    0,    0,   1,
                               0,   0x12, 0x01, 3,   0,
                               1,   0,    0,    0,   static_cast<std::uint8_t>(orientation),
                               0,   0,    0,    0,   0,
                               0,   0};
  vips_image_set_blob_copy(image, "exif-data", exif, sizeof exif);
}

void DropThumbnail(VipsImage* image) {
  gchar** list = vips_image_get_fields(image);
  for (gchar** p = list; *p != nullptr; ++p) {
    const std::string name = *p;
    if (name == "jpeg-thumbnail-data" || name.rfind("exif-ifd1-", 0) == 0) vips_image_remove(image, *p);
  }
  g_strfreev(list);
  const void* data = nullptr;
  std::size_t size = 0;
  if (vips_image_get_typeof(image, "exif-data") == 0) return;
  if (vips_image_get_blob(image, "exif-data", &data, &size) != 0) return;
  const std::vector<std::uint8_t> exif = ExifWithoutThumbnail(static_cast<const std::uint8_t*>(data), size);
  vips_image_set_blob_copy(image, "exif-data", exif.data(), exif.size());
}

std::shared_ptr<void> MetadataOf(const vips::VImage& image) {
  VipsImage* holder = vips_image_new();
  CopyMetadata(image.get_image(), holder, false);
  return std::shared_ptr<void>(holder, [](void* p) { g_object_unref(p); });
}

}  // namespace detint::formats
