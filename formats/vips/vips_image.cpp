// Pictures read whole and written through libvips, in the module: the decoded picture's samples,
// and its file in each format.
#include "formats/vips/vips_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/sample_raster_state.h"
#include "formats/tiff/tiff_compression.h"
#include "formats/tiff/tiff_directory.h"
#include "formats/vips/vips_metadata.h"
#include "formats/vips/vips_png_target.h"
#include "formats/vips/vips_savers.h"
#include "formats/vips/vips_step.h"
#include "formats/vips/vips_webp.h"

namespace detint::formats {

namespace {

using vips::VError;
using vips::VImage;
using vips::VTarget;

// Asks for huge pages for a picture-sized buffer before its first touch: filling fresh small pages
// one fault at a time costs more than the copy into them.
void AdviseHugePages(void* p, std::size_t n) {
  if (n < (std::size_t{4} << 20)) return;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + 4095) & ~std::uintptr_t{4095};
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~std::uintptr_t{4095};
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

TSampleRaster FromVips(VImage image, const std::shared_ptr<TSampleRaster::TState>& state, const TReadAt& file) {
  CheckReadable(image);
  // Checked from the header, before anything is decoded: the picture's samples, held once, and
  // what the loader holds of its own while it decodes.
  const std::uint64_t bytes = std::uint64_t(image.width()) * std::uint64_t(image.height()) *
                              std::uint64_t(image.bands()) * (image.format() == VIPS_FORMAT_UCHAR ? 1 : 2);
  CheckPictureSize(image.width(), image.height(), bytes + LoaderHeldBytes(image), true, ModuleReadLimits());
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
  state->lightMarks = LightMarksOf(image.get_image(), &file);
  state->orientation = OrientationOf(image.get_image());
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
  // About a megabyte of rows per request, and never more than kMaxRequestRows of them: libvips'
  // caches look up each of a request's tiles in a list of the tiles they hold, so the time of one
  // request grows with the square of its rows, and a picture one pixel wide asked for whole took
  // seconds where the same rows in requests of a few hundred take milliseconds.
  constexpr std::size_t kMaxRequestRows = 256;
  const int step = static_cast<int>(std::clamp<std::size_t>((std::size_t{1} << 20) / std::max<std::size_t>(rowBytes, 1),
                                                            1, std::min<std::size_t>(kMaxRequestRows, image.height())));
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
  return TSampleRasterAccess::Make(state);
}

// The picture's samples as a libvips image, with its metadata; memory stays the caller's.
VImage ToVips(const TSampleRaster::TState& state) {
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
  if (state.written.icc)
    vips_image_set_blob_copy(image.get_image(), "icc-profile-data", state.written.icc->data(),
                             state.written.icc->size());
  return image;
}

}  // namespace

TSampleRaster LoadSampleRaster(int fd, TReadFormat format) {
  return Vips(Tr("cannot read the picture"), [&] {
    auto state = std::make_shared<TSampleRaster::TState>();
    if (format == TReadFormat::Tiff) state->tiffCompression = TiffCompressionTag(ReadAtFile(fd)).value_or(0);
    return FromVips(LoadDescriptor(fd, format, ModuleReadLimits()), state, ReadAtFile(fd));
  });
}

TSampleRaster LoadSampleRasterBytes(const std::vector<std::uint8_t>& bytes) {
  return Vips(Tr("cannot read the picture"), [&] {
    auto state = std::make_shared<TSampleRaster::TState>();
    state->tiffCompression = TiffCompressionTag(bytes).value_or(0);
    return FromVips(LoadBytes(bytes, ModuleReadLimits()), state, ReadAtBytes(bytes));
  });
}

std::vector<std::uint8_t> SaveSampleRaster(const TSampleRaster& picture, TFileFormat format, int quality) {
  return Vips(Tr("cannot write the picture"), [&] {
    const TSampleRaster::TState& state = TSampleRasterAccess::State(picture);
    VImage image = ToVips(state);
    if (format == TFileFormat::Webp) return EncodeWebpLossless(image);
    vips::VOption* options = nullptr;
    const char* suffix = SaverOf(format, quality, state.tiffCompression, state.alpha, image, options);
    void* buffer = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(suffix, &buffer, &size, options);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> file(bytes, bytes + size);
    g_free(buffer);
    return format == TFileFormat::Png ? WithSingleExif(file, state.written.pngChunks) : file;
  });
}

}  // namespace detint::formats
