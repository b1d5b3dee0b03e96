// Choosing between the passes of our own and those of libvips.
#include "formats/passes.h"

namespace detint::formats {

std::optional<TPasses> TPasses::Open(const std::string& path) {
  TPasses passes;
  passes.path_ = path;
  passes.plain_ = TPlainTiff::Open(path);
  if (!passes.plain_) {
    passes.vips_ = TFilePasses::Open(path);
    if (!passes.vips_) return std::nullopt;
    passes.palette_ = TPalettePng::Open(path);
  }
  return passes;
}

const TStreamHeader& TPasses::Header() const { return plain_ ? plain_->Header() : vips_->Header(); }

std::array<std::vector<std::uint64_t>, 3> TPasses::Histograms() {
  return plain_ ? plain_->Histograms() : vips_->Histograms();
}

void TPasses::Mapped(const std::array<std::vector<std::uint16_t>, 3>& map, const std::vector<std::uint16_t>* alphaMap,
                     int outBits, TFileFormat format, int quality, int fd) {
  if (plain_ && format == TFileFormat::Tiff && outBits == plain_->Header().bits && alphaMap == nullptr) {
    plain_->Mapped(map, fd);
    return;
  }
  if (palette_ && format == TFileFormat::Png && outBits == 8 && alphaMap == nullptr) {
    palette_->Mapped(map, fd);
    return;
  }
  if (!vips_) {
    vips_ = TFilePasses::Open(path_);
    if (!vips_) throw EFormatError("cannot read the picture: libvips does not read it");
  }
  vips_->Mapped(map, alphaMap, outBits, format, quality, fd);
}

void TPasses::CheckFile() const {
  if (vips_)
    vips_->CheckFile();
  else
    plain_->CheckFile();
}

}  // namespace detint::formats
