// The libvips saver of each format detint writes, with its options.
#include "formats/vips/vips_savers.h"

#include "formats/errors.h"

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

}  // namespace detint::formats
