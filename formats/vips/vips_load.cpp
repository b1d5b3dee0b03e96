// Opening pictures in the libvips module, by the loader that the file's first bytes name.
#include "formats/vips/vips_load.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "formats/errors.h"
#include "formats/file_format.h"
#include "formats/gif/gif_frame.h"
#include "formats/sample_raster.h"
#include "formats/tiff/tiff_directory.h"

namespace detint::formats {

namespace {

using vips::VError;
using vips::VImage;
using vips::VSource;

// Measured peaks over a streamed PNG of the same size: libvips' RGBA frame and libwebp's 32-bit
// pixels (lossless) or its alpha plane (lossy) come to 8 to 9.3 bytes a pixel; libnsgif's RGBA
// frame and its table of colour indices to 5.2.
constexpr std::uint64_t kWebpBytesPerPixel = 10, kGifBytesPerPixel = 6;

// libvips keeps one error text for the whole process; each failure takes its part and clears it.
std::mutex gErrorLock;

// A loader that fails to read part of its file in a pipeline of several threads reports the failure
// through the pipeline's result, but libvips can lose it there, so that a damaged file seems to
// have been read or saved. Loaders also signal "invalidate" on their operation when a read fails:
// this hook marks the operation's picture, and each read checks the picture it loaded.
GQuark DamagedMark() {
  static const GQuark mark = g_quark_from_static_string("detint-damaged");
  return mark;
}

gboolean MarkDamaged(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0])) {
    GObject* operation = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (VIPS_IS_FOREIGN_LOAD(operation)) {
      VipsImage* out = nullptr;
      g_object_get(operation, "out", &out, nullptr);
      if (out != nullptr) {
        g_object_set_qdata(G_OBJECT(out), DamagedMark(), GINT_TO_POINTER(1));
        g_object_unref(out);
      }
    }
  }
  return TRUE;  // stays installed
}

// Pictures are read in one pass, from the first row to the last, and a loader stops at the first
// fault it finds: a damaged file fails with the decoder's reason instead of giving made-up rows.
vips::VOption* LoadOptions(VipsFailOn failOn = VIPS_FAIL_ON_ERROR) {
  return VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", failOn);
}

// The format that the source's first bytes show, read without using them up.
TReadFormat FormatOfSource(const VSource& source) {
  unsigned char* start = nullptr;
  const gint64 got = vips_source_sniff_at_most(source.get_source(), &start, kProbeBytes);
  try {
    if (got < 0) throw VError();
    return ReadFormatOf(start, static_cast<std::size_t>(got));
  } catch (const EFormatError& e) {
    throw EFormatError(Tr("cannot read the picture: %1", e.Text()));
  }
}

// Refuses a TIFF of YCbCr samples that are not JPEG-compressed: libtiff turns YCbCr into RGB only
// for JPEG compression, and libvips reads other YCbCr samples as they are, so that Y, Cb and Cr
// would be corrected as if they were red, green and blue.
void RefuseRawYCbCr(const TReadAt& read) {
  constexpr int kCompression = 259, kPhotometric = 262;
  constexpr std::uint64_t kYCbCr = 6, kOldJpeg = 6, kJpeg = 7;
  const std::optional<TTiffDirectory> directory = TTiffDirectory::First(read);
  if (!directory) return;  // libtiff then says what is wrong with the file
  const auto first = [&](int tag) -> std::optional<std::uint64_t> {
    const TTiffEntry* entry = directory->Find(tag);
    if (entry == nullptr) return std::nullopt;
    const auto values = directory->Numbers(read, *entry, 1);
    if (!values || values->empty()) return std::nullopt;
    return values->front();
  };
  const std::optional<std::uint64_t> photometric = first(kPhotometric);
  const std::uint64_t compression = first(kCompression).value_or(1);
  if (photometric == kYCbCr && compression != kJpeg && compression != kOldJpeg) {
    throw EFormatError(
        Tr("YCbCr TIFF pictures are read only when JPEG-compressed; this one's samples would be taken for red, green "
           "and blue"));
  }
}

// The width and height a WebP file's first bytes give: of its canvas (VP8X), or of its one picture,
// lossy (VP8) or lossless (VP8L); none when the bytes are too few or of another layout, which
// libvips then refuses.
std::optional<std::pair<std::uint32_t, std::uint32_t>> WebpSize(const std::uint8_t* p, std::size_t size) {
  const auto at = [&](std::size_t k, int bytes) {
    std::uint32_t value = 0;
    for (int b = bytes - 1; b >= 0; --b) value = value << 8 | p[k + b];
    return value;
  };
  if (size >= 30 && std::memcmp(p + 12, "VP8X", 4) == 0) return std::pair(at(24, 3) + 1, at(27, 3) + 1);
  if (size >= 25 && std::memcmp(p + 12, "VP8L", 4) == 0 && p[20] == 0x2f) {
    const std::uint32_t bits = at(21, 4);
    return std::pair((bits & 0x3fff) + 1, (bits >> 14 & 0x3fff) + 1);
  }
  if (size >= 30 && std::memcmp(p + 12, "VP8 ", 4) == 0) return std::pair(at(26, 2) & 0x3fff, at(28, 2) & 0x3fff);
  return std::nullopt;
}

void CheckWebpSize(const VSource& source, const TReadLimits& limits) {
  unsigned char* start = nullptr;
  const gint64 got = vips_source_sniff_at_most(source.get_source(), &start, kProbeBytes);
  if (got < 0) throw VError();
  if (const auto size = WebpSize(start, static_cast<std::size_t>(got))) {
    const std::uint64_t pixels = std::uint64_t{size->first} * size->second;
    CheckPictureSize(size->first, size->second, pixels * kWebpBytesPerPixel, true, limits);
  }
}

// Refuses a GIF whose first frame gives no picture, naming why (FirstGifFrameFault): libnsgif
// would read it as a picture of background, rows that no byte of the file gave.
void RefuseGifWithoutPicture(const VSource& source) {
  std::size_t length = 0;
  const void* data = vips_source_map(source.get_source(), &length);
  if (data == nullptr) throw VError();
  if (const std::optional<TText> fault = FirstGifFrameFault(static_cast<const std::uint8_t*>(data), length)) {
    throw EFormatError(Tr("cannot read the picture: %1", *fault));
  }
}

// The picture of source by the loader of format. A TIFF has been checked by RefuseRawYCbCr.
VImage LoadSource(const VSource& source, TReadFormat format, const TReadLimits& limits) {
  switch (format) {
    case TReadFormat::Png:
      return VImage::pngload_source(source, LoadOptions());
    case TReadFormat::Jpeg:
      // libjpeg reports damaged entropy data ("Corrupt JPEG data: bad Huffman code", "premature
      // end of data segment") only as warnings and decodes grey or made-up blocks on.
      return VImage::jpegload_source(source, LoadOptions(VIPS_FAIL_ON_WARNING));
    case TReadFormat::Tiff:
      return VImage::tiffload_source(source, LoadOptions());
    case TReadFormat::Webp:
      CheckWebpSize(source, limits);
      return VImage::webpload_source(source, LoadOptions());
    case TReadFormat::Gif:
      RefuseGifWithoutPicture(source);
      return VImage::gifload_source(source, LoadOptions());
    case TReadFormat::Bmp:
      break;
  }
  throw EFormatError(Tr("cannot read the picture: %1", Tr("BMP pictures are read by detint's own reader")));
}

}  // namespace

void CheckReadable(const VImage& image) {
  const VipsInterpretation kind = image.interpretation();
  const VipsBandFormat format = image.format();
  const int bands = image.bands();
  if (image.coding() == VIPS_CODING_LABQ || kind == VIPS_INTERPRETATION_LAB || kind == VIPS_INTERPRETATION_LABS ||
      kind == VIPS_INTERPRETATION_LABQ || kind == VIPS_INTERPRETATION_LCH || kind == VIPS_INTERPRETATION_XYZ) {
    throw EFormatError(Tr("CIE colour pictures (Lab, XYZ) are not supported; only grey and RGB"));
  }
  if (image.coding() != VIPS_CODING_NONE) throw EFormatError(Tr("the picture is coded in a way detint does not read"));
  if (kind == VIPS_INTERPRETATION_CMYK) throw EFormatError(Tr("CMYK pictures are not supported; only grey and RGB"));
  switch (format) {
    case VIPS_FORMAT_UCHAR:
    case VIPS_FORMAT_USHORT:
      break;
    case VIPS_FORMAT_CHAR:
    case VIPS_FORMAT_SHORT:
    case VIPS_FORMAT_INT:
      throw EFormatError(Tr("signed samples are not supported; only unsigned samples of 8 or 16 bits"));
    case VIPS_FORMAT_FLOAT:
    case VIPS_FORMAT_DOUBLE:
    case VIPS_FORMAT_COMPLEX:
    case VIPS_FORMAT_DPCOMPLEX:
      throw EFormatError(Tr("floating-point samples are not supported; only unsigned samples of 8 or 16 bits"));
    default:
      throw EFormatError(Tr("only pictures of 8 or 16 bits per sample are supported"));
  }
  const bool grey = bands <= 2;
  if (bands > 4 || (grey && kind != VIPS_INTERPRETATION_B_W && kind != VIPS_INTERPRETATION_GREY16 &&
                    kind != VIPS_INTERPRETATION_MULTIBAND)) {
    throw EFormatError(Tr("only grey and RGB pictures are supported, with or without alpha"));
  }
  if (!grey && kind != VIPS_INTERPRETATION_sRGB && kind != VIPS_INTERPRETATION_RGB &&
      kind != VIPS_INTERPRETATION_RGB16 && kind != VIPS_INTERPRETATION_MULTIBAND) {
    throw EFormatError(Tr("only grey and RGB pictures are supported, with or without alpha"));
  }
}

std::string Reason(const VError& e) {
  std::lock_guard<std::mutex> lock(gErrorLock);
  std::string text = e.what();
  vips_error_clear();
  // The first line says what went wrong; later lines are the consequences.
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  // Some loaders give their reason only as a warning, which is not shown.
  return text.empty() ? std::string("the file is damaged or is not a picture libvips reads") : text;
}

std::uint64_t LoaderHeldBytes(const VImage& loaded) {
  const char* loader = nullptr;
  if (vips_image_get_string(loaded.get_image(), VIPS_META_LOADER, &loader) != 0) {
    vips_error_clear();
    return 0;
  }
  const std::string name = loader;
  const std::uint64_t pixels = std::uint64_t(loaded.width()) * std::uint64_t(loaded.height());
  if (name.starts_with("webpload")) return pixels * kWebpBytesPerPixel;
  if (name.starts_with("gifload")) return pixels * kGifBytesPerPixel;
  return 0;
}

void WatchForDamage() {
  g_type_class_ref(VIPS_TYPE_OPERATION);
  g_signal_add_emission_hook(g_signal_lookup("invalidate", VIPS_TYPE_OPERATION), 0, MarkDamaged, nullptr, nullptr);
}

void ThrowIfDamaged(const VImage& loaded) {
  if (g_object_get_qdata(G_OBJECT(loaded.get_image()), DamagedMark()) != nullptr) throw VError();
}

VImage LoadDescriptor(int fd, TReadFormat format, const TReadLimits& limits) {
  // The source reads its own duplicate of the descriptor from the start: the file is not opened
  // again. Its passes come one after another, so the offset the duplicates share is never in use
  // by two at once.
  if (::lseek(fd, 0, SEEK_SET) != 0) throw EFormatError(Tr("cannot read the picture: %1", std::strerror(errno)));
  if (format == TReadFormat::Tiff) RefuseRawYCbCr(ReadAtFile(fd));
  return LoadSource(VSource::new_from_descriptor(fd), format, limits);
}

VImage LoadBytes(const std::vector<std::uint8_t>& bytes, const TReadLimits& limits) {
  // The source reads the caller's bytes where they are; the picture is decoded before they go.
  const VSource source = VSource::new_from_memory(bytes.data(), bytes.size());
  const TReadFormat format = FormatOfSource(source);
  if (format == TReadFormat::Tiff) RefuseRawYCbCr(ReadAtMemory(bytes.data(), bytes.size()));
  return LoadSource(source, format, limits);
}

}  // namespace detint::formats
