// Choosing between the passes of our own and those of libvips.
#include "formats/passes.h"

#include "formats/errors.h"
#include "formats/file_format.h"
#include "formats/vips/file_passes.h"

namespace detint::formats {

std::optional<TPasses> TPasses::Open(const TProbe& probe) {
  const TReadFormat format = probe.Format();
  // GIF is read whole; its loader decodes every frame before the first row.
  if (format == TReadFormat::Bmp || format == TReadFormat::Gif) return std::nullopt;
  const TOpenFile* file = probe.File();
  if (file == nullptr) {
    // A stream's bytes are held; libvips decodes them a few rows at a time in each pass.
    TPasses passes(std::nullopt, format);
    passes.vips_ = TFilePasses::OpenBytes(probe.SharedBytes(), format);
    if (!passes.vips_) return std::nullopt;
    return passes;
  }
  TPasses passes(file->Duplicate(), format);
  if (format == TReadFormat::Tiff) passes.plain_ = TPlainTiff::Open(file->Duplicate(), probe.Name());
  if (!passes.plain_) {
    passes.vips_ = TFilePasses::Open(file->Fd(), format);
    if (!passes.vips_) return std::nullopt;
    if (format == TReadFormat::Png) passes.palette_ = TPalettePng::Open(file->Duplicate());
  }
  return passes;
}

const TPictureHeader& TPasses::Header() const { return plain_ ? plain_->Header() : vips_->Header(); }

std::array<std::vector<std::uint64_t>, 3> TPasses::Histograms(const TWriteGuess& guess) {
  return plain_ ? plain_->Histograms() : vips_->Histograms(guess);
}

void TPasses::WriteMapped(const std::array<std::vector<std::uint16_t>, 3>& map,
                          const std::vector<std::uint16_t>* alphaMap, int outBits, TFileFormat format, int quality,
                          int fd, const TWrittenLight& written) {
  // A light declared otherwise than the file's own metadata is written by libvips; a palette PNG
  // copies its light chunks itself, with every other chunk.
  const bool ownLight = !written.icc && !written.grey;
  if (ownLight && written.pngChunks.empty() && plain_ && format == TFileFormat::Tiff &&
      outBits == plain_->Header().bits && alphaMap == nullptr) {
    plain_->WriteMapped(map, fd);
    return;
  }
  if (ownLight && palette_ && format == TFileFormat::Png && outBits == 8 && alphaMap == nullptr) {
    palette_->WriteMapped(map, fd);
    return;
  }
  OpenVips();
  vips_->WriteMapped(map, alphaMap, outBits, format, quality, fd, written);
}

void TPasses::VisitRows(const TRowVisitor& visit) {
  OpenVips();
  vips_->VisitRows(visit);
}

bool TPasses::VisitRects(const TRectVisitor& visit) {
  OpenVips();
  return vips_->VisitRects(visit);
}

void TPasses::OpenVips() {
  if (vips_) return;
  vips_ = TFilePasses::Open(file_->Fd(), format_);
  if (!vips_) throw EFormatError(Tr("cannot read the picture: %1", Tr("libvips does not read it")));
}

void TPasses::CheckFile() const {
  if (vips_)
    vips_->CheckFile();
  else
    plain_->CheckFile();
}

}  // namespace detint::formats
