// Pictures of samples behind the picture reader.
#include "formats/vips/sample_input.h"

#include <optional>
#include <utility>

#include "formats/passes.h"
#include "formats/sample_raster.h"
#include "formats/vips/vips_client.h"

namespace detint::formats {

namespace {

TPictureHeader HeaderOf(const TSampleRaster& image) {
  TPictureHeader header;
  header.width = image.Width();
  header.height = image.Height();
  header.bands = image.Bands();
  header.bits = image.BitsPerSample();
  header.grey = image.Grey();
  header.alpha = image.HasAlpha();
  header.pages = image.Pages();
  header.icc = image.IccProfile();
  header.lightMarks = image.LightMarks();
  return header;
}

class TSampleInput : public TPictureReader {
 public:
  TSampleInput(const TProbe& probe, TReadFormat format) : probe_(probe), format_(format) {}

  // A picture read whole only (GIF) is read for its header, and kept for the whole read.
  TPictureHeader ReadHeader() override {
    if (TPasses* passes = Passes()) return passes->Header();
    if (!whole_) whole_ = Read();
    return HeaderOf(*whole_);
  }

  TPicture ReadWhole(const TReadLimits& /*limits*/, TReadNotes& /*notes*/) override {
    TPicture whole = whole_ ? std::move(*whole_) : Read();
    whole_.reset();
    return whole;
  }

  TPasses* Passes() override {
    if (!passesOpened_) {
      passes_ = TPasses::Open(probe_);
      passesOpened_ = true;
    }
    return passes_ ? &*passes_ : nullptr;
  }

 private:
  // The file the probe opened, by the loader its first bytes named; or the stream's bytes.
  TSampleRaster Read() const {
    if (const TOpenFile* file = probe_.File()) return ReadSampleRaster(file->Fd(), format_);
    return ReadSampleRasterBytes(probe_.Bytes());
  }

  const TProbe& probe_;
  TReadFormat format_;
  bool passesOpened_ = false;
  std::optional<TPasses> passes_;
  std::optional<TSampleRaster> whole_;
};

}  // namespace

std::unique_ptr<TPictureReader> OpenSampleInput(const TProbe& probe, TReadFormat format) {
  return std::make_unique<TSampleInput>(probe, format);
}

}  // namespace detint::formats
