// The libvips saver of each format detint writes, with its options.
#include "formats/vips/vips_savers.h"

#include <string>

#include "formats/errors.h"
#include "formats/vips/vips_metadata.h"
#include "formats/vips/vips_table_image.h"

namespace detint::formats {

using vips::VImage;

namespace {

// A TIFF is written with the compression of the TIFF it was read from when that is lossless and
// libvips writes it, and with deflate otherwise (a lossy original, or a picture from another format).
VipsForeignTiffCompression TiffCompressionFor(int originalTag) {
  switch (originalTag) {
    case 1:
      return VIPS_FOREIGN_TIFF_COMPRESSION_NONE;
    case 5:
      return VIPS_FOREIGN_TIFF_COMPRESSION_LZW;
    case 32773:
      return VIPS_FOREIGN_TIFF_COMPRESSION_PACKBITS;
    case 50000:
      return VIPS_FOREIGN_TIFF_COMPRESSION_ZSTD;
    default:
      return VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE;
  }
}

}  // namespace

// The saver's suffix and options for format, and the image it writes: JPEG drops the alpha.
// tiffTag is the Compression tag of the TIFF file the picture came from, 0 for any other.
const char* SaverOf(TFileFormat format, int quality, int tiffTag, bool alpha, VImage& image, vips::VOption*& options) {
  options = VImage::option();
  switch (format) {
    case TFileFormat::Png:
      return ".png";
    case TFileFormat::Jpeg:
      options->set("Q", quality);
      // JPEG holds no transparency: the colours are written as they are, the alpha dropped.
      if (alpha) image = image.extract_band(0, VImage::option()->set("n", image.bands() - 1));
      return ".jpg";
    case TFileFormat::Tiff:
      options->set("compression", TiffCompressionFor(tiffTag));
      return ".tif";
    case TFileFormat::Webp:  // written by EncodeWebpLossless
    case TFileFormat::Bmp:
      break;
  }
  throw std::logic_error("BMP is written by the picture library, WebP by libwebp");
}

VImage MappedForWrite(const VImage& image, const std::array<std::vector<std::uint16_t>, 3>& map,
                      const std::vector<std::uint16_t>* alphaMap, int outBits, const TWrittenLight& written) {
  const bool grey = image.bands() <= 2;
  const bool alpha = image.bands() == 2 || image.bands() == 4;
  VImage mapped = TableMapped(image, map, alphaMap, outBits);
  if (written.grey) {
    // Equal channels: the red one is the grey picture's result, with the alpha after it.
    VImage result = mapped.extract_band(0);
    if (alpha) result = result.bandjoin(mapped.extract_band(3));
    mapped = result.copy(
        VImage::option()->set("interpretation", outBits == 8 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_GREY16));
  }
  VipsImage* out = mapped.get_image();
  gchar** list = vips_image_get_fields(out);
  for (gchar** p = list; *p != nullptr; ++p) {
    const std::string name = *p;
    if (BaseFields().count(name) != 0) continue;
    if (DescribesEncoding(name) ||
        (grey && !written.grey && name == "icc-profile-data" && GreyProfile(image.get_image())))
      vips_image_remove(out, *p);
  }
  g_strfreev(list);
  DropThumbnail(out);
  KeepOrientation(out);
  if (written.icc) vips_image_set_blob_copy(out, "icc-profile-data", written.icc->data(), written.icc->size());
  return mapped;
}

}  // namespace detint::formats
