// A build without libvips: BMP only, and a clear refusal for every other format.
#include <stdexcept>

#include "formats/errors.h"
#include "formats/file_format.h"
#include "formats/image.h"
#include "formats/image_state.h"
#include "formats/read_limits.h"
#include "formats/vips/file_passes.h"
#include "formats/vips/vips_client.h"

namespace detint::formats {

namespace {

const char kNoLibvips[] = "this detint-cli was built without libvips and reads and writes BMP pictures only";

}  // namespace

bool Available() { return false; }

void Start() {}

void SetThreadsPerPicture(int) {}

void SetReadLimits(const TReadLimits&) {}

TSampleImage TSampleImage::Read(const std::string&) { throw EFormatError(kNoLibvips); }

TSampleImage TSampleImage::ReadBytes(const std::vector<std::uint8_t>&) { throw EFormatError(kNoLibvips); }

TSampleImage TSampleImage::ReadOpen(int, TReadFormat) { throw EFormatError(kNoLibvips); }

std::vector<std::uint8_t> TSampleImage::Encode(TFileFormat, int) const { throw EFormatError(kNoLibvips); }

std::optional<TFilePasses> TFilePasses::Open(int, TReadFormat) { return std::nullopt; }

std::optional<TFilePasses> TFilePasses::OpenBytes(std::shared_ptr<const std::vector<std::uint8_t>>, TReadFormat) {
  return std::nullopt;
}

std::array<std::vector<std::uint64_t>, 3> TFilePasses::Histograms() { throw EFormatError(kNoLibvips); }

void TFilePasses::Mapped(const std::array<std::vector<std::uint16_t>, 3>&, const std::vector<std::uint16_t>*, int,
                         TFileFormat, int, int) const {
  throw EFormatError(kNoLibvips);
}

void TFilePasses::CheckFile() const { throw EFormatError(kNoLibvips); }

}  // namespace detint::formats
