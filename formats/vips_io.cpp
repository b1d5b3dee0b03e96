// Reading and writing TImage through libvips. Built as the module that vips_loader.cpp loads:
// these definitions are the module's own, and reach the program only through its table.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vips/vips8>

#include "formats/errors.h"
#include "formats/file_format.h"
#include "formats/file_passes.h"
#include "formats/image.h"
#include "formats/image_state.h"
#include "formats/libvips.h"
#include "formats/png_exif.h"
#include "formats/read_limits.h"
#include "formats/tiff_compression.h"
#include "formats/tiff_directory.h"
#include "formats/vips_load.h"
#include "formats/vips_metadata.h"
#include "formats/vips_module.h"
#include "formats/vips_png_target.h"
#include "formats/vips_webp.h"

namespace detint::formats {

namespace {

using vips::VError;
using vips::VImage;
using vips::VTarget;

TReadLimits gLimits;  // set once, before the pictures of a run are read

// Asks for huge pages for a picture-sized buffer before its first touch: filling fresh small pages
// one fault at a time costs more than the copy into them.
void AdviseHugePages(void* p, std::size_t n) {
  if (n < (std::size_t{4} << 20)) return;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + 4095) & ~std::uintptr_t{4095};
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~std::uintptr_t{4095};
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

TImage FromVips(VImage image, const std::shared_ptr<TImage::TState>& state) {
  CheckReadable(image);
  // Checked from the header, before anything is decoded: the picture's samples, held once, and
  // what the loader holds of its own while it decodes.
  const std::uint64_t bytes = std::uint64_t(image.width()) * std::uint64_t(image.height()) *
                              std::uint64_t(image.bands()) * (image.format() == VIPS_FORMAT_UCHAR ? 1 : 2);
  CheckPictureSize(image.width(), image.height(), bytes + LoaderHeldBytes(image), true, gLimits);
  const VipsBandFormat format = image.format();
  const int bands = image.bands();
  const bool alpha = bands == 2 || bands == 4;
  const bool grey = bands <= 2;
  state->width = image.width();
  state->height = image.height();
  state->bands = bands;
  state->grey = grey;
  state->alpha = alpha;
  state->pages = vips_image_get_n_pages(image.get_image());
  state->bits = format == VIPS_FORMAT_UCHAR ? 8 : 16;
  state->xres = image.xres();
  state->yres = image.yres();
  state->resolutionRead = true;
  state->metadata = MetadataOf(image);
  state->icc = IccProfileOf(image.get_image());
  state->exif = vips_image_get_typeof(image.get_image(), "exif-data") != 0;
  state->xmp = vips_image_get_typeof(image.get_image(), "xmp-data") != 0;
  // The rows are decoded in order and each appended to the picture's own samples, whose memory is
  // taken once and touched only as rows arrive: the picture is never held a second time, and a
  // file whose data ends early has cost only the rows it held.
  // The storage asks for huge pages before its first touch: filling fresh small pages one fault at
  // a time costs more than the decode.
  if (state->bits == 8) {
    state->samples8.reserve(bytes);
    AdviseHugePages(state->samples8.data(), bytes);
  } else {
    state->samples16.reserve(bytes / 2);
    AdviseHugePages(state->samples16.data(), bytes);
  }
  const std::size_t rowBytes = bytes / std::uint64_t(image.height());
  const int step = static_cast<int>(std::clamp<std::size_t>((std::size_t{1} << 20) / std::max<std::size_t>(rowBytes, 1),
                                                            1, static_cast<std::size_t>(image.height())));
  const std::unique_ptr<VipsRegion, void (*)(void*)> region(vips_region_new(image.get_image()), g_object_unref);
  for (int top = 0; top < image.height(); top += step) {
    VipsRect rows{0, top, image.width(), std::min(step, image.height() - top)};
    if (vips_region_prepare(region.get(), &rows) != 0) throw VError();
    for (int j = rows.top; j < rows.top + rows.height; ++j) {
      const auto* row = reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region.get(), 0, j));
      if (state->bits == 8) {
        state->samples8.insert(state->samples8.end(), row, row + rowBytes);
      } else {
        const auto* samples = reinterpret_cast<const std::uint16_t*>(row);
        state->samples16.insert(state->samples16.end(), samples, samples + rowBytes / 2);
      }
    }
  }
  ThrowIfDamaged(image);
  return TImageAccess::Make(state);
}

// Runs a libvips step, turning its failure into EFormatError with what the step was doing.
template <class Step>
auto Vips(const char* doing, Step&& step) {
  try {
    return step();
  } catch (const VError& e) {
    throw EFormatError(std::string(doing) + ": " + Reason(e));
  }
}

// The picture's samples as a libvips image, with its metadata; memory stays the caller's.
VImage ToVips(const TImage::TState& state) {
  const VipsBandFormat format = state.bits == 8 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT;
  void* data = state.bits == 8 ? const_cast<std::uint8_t*>(state.samples8.data())
                               : static_cast<void*>(const_cast<std::uint16_t*>(state.samples16.data()));
  const std::size_t size = state.bits == 8 ? state.samples8.size() : state.samples16.size() * 2;
  VImage image = VImage::new_from_memory(data, size, state.width, state.height, state.bands, format);
  const VipsInterpretation kind = state.grey ? (state.bits == 8 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_GREY16)
                                             : (state.bits == 8 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_RGB16);
  vips::VOption* options = VImage::option()->set("interpretation", kind);
  // A file's resolution is kept as it was, none included; a picture made here has libvips' own.
  if (state.resolutionRead || state.xres > 0) options->set("xres", state.xres);
  if (state.resolutionRead || state.yres > 0) options->set("yres", state.yres);
  image = image.copy(options);
  if (state.metadata) CopyMetadata(static_cast<VipsImage*>(state.metadata.get()), image.get_image(), !state.grey);
  return image;
}

}  // namespace

void Start() {
  static std::once_flag started;
  std::call_once(started, [] {
    if (VIPS_INIT("detint-cli") != 0)
      throw EFormatError("libvips could not start: " + std::string(vips_error_buffer()));
    // Each picture is read once; a cache would only hold memory (and files) longer.
    vips_cache_set_max(0);
    // Only the loaders called by name decode anything; the operations libvips counts as unsafe on
    // untrusted files (those of other libraries' loaders) are refused even if something asks.
    vips_block_untrusted_set(TRUE);
    WatchForDamage();
    // libvips' warnings (a damaged chunk, extra bytes) would be printed with the process id and
    // the time, between our results; a file they make unreadable fails with its own message.
    g_log_set_handler(
        "VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  });
}

void SetThreadsPerPicture(int threads) { vips_concurrency_set(threads); }

void SetReadLimits(const TReadLimits& limits) { gLimits = limits; }

TImage TImage::ReadOpen(int fd, TReadFormat format) {
  return Vips("cannot read the picture", [&] {
    auto state = std::make_shared<TState>();
    if (format == TReadFormat::Tiff) state->tiffCompression = TiffCompressionTag(ReadAtFile(fd)).value_or(0);
    return FromVips(LoadDescriptor(fd, format, gLimits), state);
  });
}

TImage TImage::ReadBytes(const std::vector<std::uint8_t>& bytes) {
  return Vips("cannot read the picture", [&] {
    auto state = std::make_shared<TState>();
    state->tiffCompression = TiffCompressionTag(bytes).value_or(0);
    return FromVips(LoadBytes(bytes, gLimits), state);
  });
}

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

}  // namespace

std::vector<std::uint8_t> TImage::Encode(TFileFormat format, int quality) const {
  return Vips("cannot write the picture", [&] {
    VImage image = ToVips(*state_);
    if (format == TFileFormat::Webp) return EncodeWebpLossless(image);
    vips::VOption* options = nullptr;
    const char* suffix = SaverOf(format, quality, state_->tiffCompression, state_->alpha, image, options);
    void* buffer = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(suffix, &buffer, &size, options);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> file(bytes, bytes + size);
    g_free(buffer);
    return format == TFileFormat::Png ? WithSingleExif(file) : file;
  });
}

namespace {

// The picture of a pass: from the file's descriptor, or else from a stream's bytes. WebP and GIF
// frames are decoded whole, even for a pass: their memory is checked as a whole read's is.
VImage OpenSequential(const int* fd, const std::vector<std::uint8_t>* bytes, TReadFormat format) {
  VImage image = fd != nullptr ? LoadDescriptor(*fd, format, gLimits) : LoadBytes(*bytes, gLimits);
  CheckReadable(image);
  const std::uint64_t held = LoaderHeldBytes(image);
  CheckPictureSize(image.width(), image.height(), held, held > 0, gLimits);
  return image;
}

TStreamHeader HeaderOf(const VImage& image) {
  TStreamHeader header;
  header.width = image.width();
  header.height = image.height();
  header.bands = image.bands();
  header.bits = image.format() == VIPS_FORMAT_UCHAR ? 8 : 16;
  header.grey = header.bands <= 2;
  header.alpha = header.bands == 2 || header.bands == 4;
  header.pages = vips_image_get_n_pages(image.get_image());
  header.icc = IccProfileOf(image.get_image());
  return header;
}

}  // namespace

std::optional<TFilePasses> TFilePasses::Open(int fd, TReadFormat format) {
  // GIF is read whole; its loader decodes every frame before the first row.
  if (format == TReadFormat::Gif) return std::nullopt;
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) throw EFormatError("cannot read the picture: " + std::string(std::strerror(errno)));
  const std::shared_ptr<const int> kept(new int(own), [](const int* p) {
    ::close(*p);
    delete p;
  });
  return Vips("cannot read the picture", [&] {
    const VImage image = OpenSequential(&own, nullptr, format);
    return std::optional<TFilePasses>(TFilePasses(kept, nullptr, format, HeaderOf(image)));
  });
}

std::optional<TFilePasses> TFilePasses::OpenBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                  TReadFormat format) {
  if (format == TReadFormat::Gif) return std::nullopt;
  return Vips("cannot read the picture", [&] {
    const VImage image = OpenSequential(nullptr, bytes.get(), format);
    return std::optional<TFilePasses>(TFilePasses(nullptr, bytes, format, HeaderOf(image)));
  });
}

namespace {

std::array<std::vector<std::uint64_t>, 3> HistogramsOf(const VImage& image) {
  const int colours = image.bands() <= 2 ? 1 : 3;
  const std::size_t entries = image.format() == VIPS_FORMAT_UCHAR ? 256 : 65536;
  // libvips counts in 32 bits, one histogram band per colour band; a 16-bit histogram ends at
  // the picture's largest sample.
  const VImage histogram = image.extract_band(0, VImage::option()->set("n", colours)).hist_find();
  std::size_t size = 0;
  void* memory = histogram.write_to_memory(&size);
  const auto* counts = static_cast<const std::uint32_t*>(memory);
  const std::size_t width = static_cast<std::size_t>(histogram.width());
  std::array<std::vector<std::uint64_t>, 3> result;
  for (int c = 0; c < 3; ++c) {
    result[c].assign(entries, 0);
    const int band = colours == 1 ? 0 : c;
    for (std::size_t k = 0; k < width && k < entries; ++k) result[c][k] = counts[k * colours + band];
  }
  g_free(memory);
  return result;
}

}  // namespace

std::array<std::vector<std::uint64_t>, 3> TFilePasses::Histograms() {
  return Vips("cannot read the picture", [&] {
    const VImage loaded = OpenSequential(fd_.get(), bytes_.get(), format_);
    VImage image = loaded;
    const std::uint64_t bytes = std::uint64_t(header_.width) * std::uint64_t(header_.height) *
                                std::uint64_t(header_.bands) * std::uint64_t(header_.bits / 8);
    if (bytes <= kHoldBytes) {
      image = image.copy_memory();
      VipsImage* held = image.get_image();
      g_object_ref(held);
      held_ = std::shared_ptr<void>(held, [](void* p) { g_object_unref(p); });
    }
    auto histograms = HistogramsOf(image);
    ThrowIfDamaged(loaded);
    return histograms;
  });
}

void TFilePasses::CheckFile() const {
  Vips("cannot read the picture", [&] {
    const VImage loaded = OpenSequential(fd_.get(), bytes_.get(), format_);
    HistogramsOf(loaded);
    ThrowIfDamaged(loaded);
  });
}

void TFilePasses::Mapped(const std::array<std::vector<std::uint16_t>, 3>& map,
                         const std::vector<std::uint16_t>* alphaMap, int outBits, TFileFormat format, int quality,
                         int fd) const {
  Vips("cannot write the picture", [&] {
    VImage image = held_ ? VImage(static_cast<VipsImage*>(held_.get()), vips::NOSTEAL)
                         : OpenSequential(fd_.get(), bytes_.get(), format_);
    const bool grey = image.bands() <= 2;
    const bool alpha = image.bands() == 2 || image.bands() == 4;
    const int entries = image.format() == VIPS_FORMAT_UCHAR ? 256 : 65536;
    const int lutBands = alpha ? 4 : 3;
    // The table as a one-row image, one band per output band.
    std::vector<std::uint8_t> lut8;
    std::vector<std::uint16_t> lut16;
    for (int k = 0; k < entries; ++k) {
      for (int c = 0; c < lutBands; ++c) {
        const std::uint16_t value = c < 3 ? map[c][k] : alphaMap ? (*alphaMap)[k] : static_cast<std::uint16_t>(k);
        if (outBits == 8)
          lut8.push_back(static_cast<std::uint8_t>(value));
        else
          lut16.push_back(value);
      }
    }
    const VImage lut =
        outBits == 8
            ? VImage::new_from_memory(lut8.data(), lut8.size(), entries, 1, lutBands, VIPS_FORMAT_UCHAR)
            : VImage::new_from_memory(lut16.data(), lut16.size() * 2, entries, 1, lutBands, VIPS_FORMAT_USHORT);
    VImage colours = image.extract_band(0, VImage::option()->set("n", grey ? 1 : 3));
    if (grey) colours = colours.bandjoin(colours).bandjoin(colours);
    VImage rgb = alpha ? colours.bandjoin(image.extract_band(image.bands() - 1)) : colours;
    VImage mapped = rgb.maplut(lut).copy(
        VImage::option()->set("interpretation", outBits == 8 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_RGB16));
    // The metadata as an in-memory correction gives it: no fields of the old file's encoding, no
    // grey profile on the RGB result.
    VipsImage* out = mapped.get_image();
    gchar** list = vips_image_get_fields(out);
    for (gchar** p = list; *p != nullptr; ++p) {
      const std::string name = *p;
      if (BaseFields().count(name) != 0) continue;
      if (DescribesEncoding(name) || (grey && name == "icc-profile-data" && GreyProfile(image.get_image())))
        vips_image_remove(out, *p);
    }
    g_strfreev(list);
    DropThumbnail(out);
    KeepOrientation(out);
    if (format == TFileFormat::Webp) {
      const std::vector<std::uint8_t> file = EncodeWebpLossless(mapped);
      ThrowIfDamaged(image);
      if (const int error = WriteFully(fd, file.data(), file.size()))
        throw EFormatError("cannot write the picture: " + std::string(std::strerror(error)));
      return 0;
    }
    vips::VOption* options = nullptr;
    const int tiffTag = format == TFileFormat::Tiff
                            ? (fd_ ? TiffCompressionTag(ReadAtFile(*fd_)) : TiffCompressionTag(*bytes_)).value_or(0)
                            : 0;
    const char* suffix = SaverOf(format, quality, tiffTag, alpha, mapped, options);
    TFilteredDescriptor sink;
    sink.fd = fd;
    const VTarget target = format == TFileFormat::Png ? FilteredTarget(sink) : VTarget::new_to_descriptor(fd);
    try {
      mapped.write_to_target(suffix, target, options);
    } catch (const VError&) {
      if (sink.error != 0) throw EFormatError("cannot write the picture: " + std::string(std::strerror(sink.error)));
      throw;
    }
    ThrowIfDamaged(image);
    return 0;
  });
}

}  // namespace detint::formats

extern "C" __attribute__((visibility("default"))) const detint::formats::TVipsModule* DetintVipsModule() {
  using namespace detint::formats;
  static const TVipsModule module{
      &Start,
      &SetThreadsPerPicture,
      &SetReadLimits,
      &TImage::ReadOpen,
      &TImage::ReadBytes,
      [](const TImage& image, TFileFormat format, int quality) { return image.Encode(format, quality); },
      &TFilePasses::Open,
      &TFilePasses::OpenBytes,
      [](TFilePasses& passes) { return passes.Histograms(); },
      [](const TFilePasses& passes, const std::array<std::vector<std::uint16_t>, 3>& map,
         const std::vector<std::uint16_t>* alphaMap, int outBits, TFileFormat format, int quality,
         int fd) { passes.Mapped(map, alphaMap, outBits, format, quality, fd); },
      [](const TFilePasses& passes) { passes.CheckFile(); },
  };
  return &module;
}
