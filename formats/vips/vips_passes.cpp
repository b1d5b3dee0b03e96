// The passes of libvips over a picture file or a stream's bytes, in the module: the picture read
// a few rows at a time, once to count its samples and once to write them corrected.
#include "formats/vips/vips_passes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "formats/tiff/tiff_compression.h"
#include "formats/tiff/tiff_directory.h"
#include "formats/vips/vips_counted_image.h"
#include "formats/vips/vips_early_write.h"
#include "formats/vips/vips_metadata.h"
#include "formats/vips/vips_png_target.h"
#include "formats/vips/vips_savers.h"
#include "formats/vips/vips_step.h"
#include "formats/vips/vips_table_image.h"
#include "formats/vips/vips_visited_image.h"
#include "formats/vips/vips_webp.h"

namespace detint::formats {

using vips::VError;
using vips::VImage;
using vips::VTarget;

namespace {

// The picture of a pass: from the file's descriptor, or else from a stream's bytes. WebP and GIF
// frames are decoded whole, even for a pass: their memory is checked as a whole read's is.
VImage OpenSequential(const int* fd, const std::vector<std::uint8_t>* bytes, TReadFormat format) {
  VImage image =
      fd != nullptr ? LoadDescriptor(*fd, format, ModuleReadLimits()) : LoadBytes(*bytes, ModuleReadLimits());
  CheckReadable(image);
  const std::uint64_t held = LoaderHeldBytes(image);
  CheckPictureSize(image.width(), image.height(), held, held > 0, ModuleReadLimits());
  return image;
}

TPictureHeader HeaderOf(const VImage& image, const TReadAt& file) {
  TPictureHeader header;
  header.width = image.width();
  header.height = image.height();
  header.bands = image.bands();
  header.bits = image.format() == VIPS_FORMAT_UCHAR ? 8 : 16;
  header.grey = header.bands <= 2;
  header.alpha = header.bands == 2 || header.bands == 4;
  header.pages = vips_image_get_n_pages(image.get_image());
  header.icc = IccProfileOf(image.get_image());
  header.lightMarks = LightMarksOf(image.get_image(), &file);
  return header;
}

}  // namespace

TFilePasses TVipsPasses::Handle(TVipsPasses passes) {
  TPictureHeader header = passes.header_;
  return TFilePasses(std::make_shared<TVipsPasses>(std::move(passes)), std::move(header));
}

std::optional<TFilePasses> TVipsPasses::Open(int fd, TReadFormat format) {
  // GIF is read whole; its loader decodes every frame before the first row.
  if (format == TReadFormat::Gif) return std::nullopt;
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) throw EFormatError(Tr("cannot read the picture: %1", std::strerror(errno)));
  const std::shared_ptr<const int> kept(new int(own), [](const int* p) {
    ::close(*p);
    delete p;
  });
  return Vips(Tr("cannot read the picture"), [&] {
    const VImage image = OpenSequential(&own, nullptr, format);
    return std::optional<TFilePasses>(Handle(TVipsPasses(kept, nullptr, format, HeaderOf(image, ReadAtFile(own)))));
  });
}

std::optional<TFilePasses> TVipsPasses::OpenBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                  TReadFormat format) {
  if (format == TReadFormat::Gif) return std::nullopt;
  return Vips(Tr("cannot read the picture"), [&] {
    const VImage image = OpenSequential(nullptr, bytes.get(), format);
    return std::optional<TFilePasses>(
        Handle(TVipsPasses(nullptr, bytes, format, HeaderOf(image, ReadAtBytes(*bytes)))));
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

// The bytes of the decoded picture's samples.
std::uint64_t SampleBytes(const TPictureHeader& header) {
  return std::uint64_t(header.width) * std::uint64_t(header.height) * std::uint64_t(header.bands) *
         std::uint64_t(header.bits / 8);
}

// The decoded picture, held for the passes after this one.
std::shared_ptr<void> Held(const VImage& image) {
  VipsImage* held = image.get_image();
  g_object_ref(held);
  return std::shared_ptr<void>(held, [](void* p) { g_object_unref(p); });
}

// Whether the decoded picture, of `bytes` bytes of samples, is held for the correcting pass: when
// it takes at most a quarter of the memory available now, shared by the pictures read at once;
// up to kHoldBytes when the memory available is unknown.
bool Holds(std::uint64_t bytes) {
  const TReadLimits& limits = ModuleReadLimits();
  const std::uint64_t available = limits.availableMemory != nullptr ? limits.availableMemory() : 0;
  if (available == 0) return bytes <= TFilePasses::kHoldBytes;
  return bytes <= available / 4 / std::max<std::uint64_t>(limits.picturesAtOnce, 1);
}

}  // namespace

std::array<std::vector<std::uint64_t>, 3> TVipsPasses::Histograms(const TWriteGuess& guess) {
  return Vips(Tr("cannot read the picture"), [&] {
    const VImage loaded = OpenSequential(fd_.get(), bytes_.get(), format_);
    if (!Holds(SampleBytes(header_))) {
      auto histograms = HistogramsOf(loaded);
      ThrowIfDamaged(loaded);
      return histograms;
    }
    // A picture read alone may begin its correcting pass while it is counted, on threads beside
    // the decode's; pictures read at once keep every processor busy without.
    if (guess && loaded.format() == VIPS_FORMAT_UCHAR && ModuleReadLimits().picturesAtOnce <= 1) {
      THeldDecode decoded = DecodeHeld(loaded, guess);
      ThrowIfDamaged(loaded);
      held_ = Held(decoded.held);
      early_ = std::move(decoded.early);
      return std::move(decoded.counts);
    }
    // Decoded once into memory and counted on the way, on every thread of the pass.
    const auto counts = std::make_shared<TSampleCounts>();
    VImage image = Counted(loaded, counts).copy_memory();
    ThrowIfDamaged(loaded);
    held_ = Held(image);
    std::uint64_t counted = 0;
    for (const std::uint64_t n : (*counts)[0]) counted += n;
    // Every pixel is made once by the copy; should libvips ever make some twice, the held picture
    // is counted again.
    if (counted != std::uint64_t(header_.width) * std::uint64_t(header_.height)) return HistogramsOf(image);
    return std::move(*counts);
  });
}

void TVipsPasses::VisitRows(const TRowVisitor& visit) {
  Vips(Tr("cannot read the picture"), [&] {
    VImage image = held_ ? VImage(static_cast<VipsImage*>(held_.get()), vips::NOSTEAL)
                         : OpenSequential(fd_.get(), bytes_.get(), format_);
    const VImage loaded = image;
    // Held as the counting pass holds it, for the passes after this one.
    if (!held_ && Holds(SampleBytes(header_))) {
      image = image.copy_memory();
      held_ = Held(image);
    }
    // Requests of a few hundred rows at most, as a picture read whole makes them.
    const std::size_t rowBytes =
        std::size_t(header_.width) * std::size_t(header_.bands) * std::size_t(header_.bits / 8);
    const int step =
        static_cast<int>(std::clamp<std::size_t>((std::size_t{1} << 20) / std::max<std::size_t>(rowBytes, 1), 1,
                                                 std::min<std::size_t>(256, std::size_t(header_.height))));
    const std::unique_ptr<VipsRegion, void (*)(void*)> region(vips_region_new(image.get_image()), g_object_unref);
    for (int top = 0; top < header_.height; top += step) {
      VipsRect rows{0, top, header_.width, std::min(step, header_.height - top)};
      if (vips_region_prepare(region.get(), &rows) != 0) throw VError();
      for (int j = rows.top; j < rows.top + rows.height; ++j) visit(j, VIPS_REGION_ADDR(region.get(), 0, j));
    }
    ThrowIfDamaged(loaded);
    return 0;
  });
}

bool TVipsPasses::VisitRects(const TRectVisitor& visit) {
  return Vips(Tr("cannot read the picture"), [&] {
    const auto visiting = std::make_shared<TRectVisiting>(visit);
    // What the visitor threw, rather than libvips' word that the pass stopped.
    const auto visited = [&](const auto& pass) {
      try {
        pass();
      } catch (const VError&) {
        visiting->Finish();
        throw;
      }
      visiting->Finish();
    };
    if (held_) {
      visited([&] { VisitAll(VImage(static_cast<VipsImage*>(held_.get()), vips::NOSTEAL), *visiting); });
    } else {
      const VImage loaded = OpenSequential(fd_.get(), bytes_.get(), format_);
      if (Holds(SampleBytes(header_))) {
        // Decoded once into memory and visited on the way, on every thread of the pass.
        VImage image;
        visited([&] { image = Visited(loaded, visiting).copy_memory(); });
        ThrowIfDamaged(loaded);
        held_ = Held(image);
      } else {
        visited([&] { VisitAll(loaded, *visiting); });
        ThrowIfDamaged(loaded);
      }
    }
    return visiting->Pixels() == std::uint64_t(header_.width) * std::uint64_t(header_.height);
  });
}

void TVipsPasses::CheckFile() const {
  Vips(Tr("cannot read the picture"), [&] {
    const VImage loaded = OpenSequential(fd_.get(), bytes_.get(), format_);
    HistogramsOf(loaded);
    ThrowIfDamaged(loaded);
  });
}

void TVipsPasses::WriteMapped(const std::array<std::vector<std::uint16_t>, 3>& map,
                              const std::vector<std::uint16_t>* alphaMap, int outBits, TFileFormat format, int quality,
                              int fd, const TWrittenLight& written) const {
  Vips(Tr("cannot write the picture"), [&] {
    VImage image = held_ ? VImage(static_cast<VipsImage*>(held_.get()), vips::NOSTEAL)
                         : OpenSequential(fd_.get(), bytes_.get(), format_);
    if (early_) {
      // The pass begun while the picture was counted, if it is this one; every other is stopped.
      const TMappedWrite asked{
          map, alphaMap != nullptr ? *alphaMap : std::vector<std::uint16_t>{}, outBits, format, quality, written};
      const TEarlyWrites::TTaken taken = early_->Take(asked, fd);
      if (taken == TEarlyWrites::TTaken::kWritten) return 0;
      // Written again below, which fails as it would have and says why in its own words.
      if (taken == TEarlyWrites::TTaken::kFailed && (::lseek(fd, 0, SEEK_SET) != 0 || ::ftruncate(fd, 0) != 0))
        throw EFormatError(Tr("cannot write the picture: %1", std::strerror(errno)));
    }
    const bool alpha = image.bands() == 2 || image.bands() == 4;
    VImage mapped = MappedForWrite(image, map, alphaMap, outBits, written);
    if (format == TFileFormat::Webp) {
      const std::vector<std::uint8_t> file = EncodeWebpLossless(mapped);
      ThrowIfDamaged(image);
      if (const int error = WriteFully(fd, file.data(), file.size()))
        throw EFormatError(Tr("cannot write the picture: %1", std::strerror(error)));
      return 0;
    }
    vips::VOption* options = nullptr;
    const int tiffTag = format == TFileFormat::Tiff
                            ? (fd_ ? TiffCompressionTag(ReadAtFile(*fd_)) : TiffCompressionTag(*bytes_)).value_or(0)
                            : 0;
    const char* suffix = SaverOf(format, quality, tiffTag, alpha, mapped, options);
    TFilteredDescriptor sink;
    sink.fd = fd;
    sink.filter = TSingleExifFilter(written.pngChunks);
    const VTarget target = format == TFileFormat::Png ? FilteredTarget(sink) : VTarget::new_to_descriptor(fd);
    try {
      mapped.write_to_target(suffix, target, options);
    } catch (const VError&) {
      if (sink.error != 0) throw EFormatError(Tr("cannot write the picture: %1", std::strerror(sink.error)));
      throw;
    }
    ThrowIfDamaged(image);
    return 0;
  });
}

}  // namespace detint::formats
