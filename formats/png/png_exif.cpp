// Leaving out the repeated eXIf chunks of a PNG file as it is written.
#include "formats/png/png_exif.h"

#include <algorithm>
#include <cstring>

namespace detint::formats {

// Works as a state machine over signature, chunk header and chunk body. Its state lives in the
// fields, so a file may arrive in pieces cut anywhere, even inside a chunk's length, provided they
// come in order through the same filter.
void TSingleExifFilter::Pass(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& out) {
  while (size > 0) {
    if (signatureLeft_ > 0) {
      const std::size_t n = std::min(signatureLeft_, size);
      out.insert(out.end(), bytes, bytes + n);
      signatureLeft_ -= n;
      bytes += n;
      size -= n;
    } else if (chunkLeft_ > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, size));
      if (!dropping_) out.insert(out.end(), bytes, bytes + n);
      chunkLeft_ -= n;
      bytes += n;
      size -= n;
      // The extra bytes go in only once the CRC of IHDR has passed, since PNG requires IHDR to be
      // the first chunk.
      if (chunkLeft_ == 0 && inHeader_) {
        out.insert(out.end(), afterHeader_.begin(), afterHeader_.end());
        inHeader_ = false;
      }
    } else {
      const std::size_t n = std::min(sizeof header_ - headerHave_, size);
      std::memcpy(header_ + headerHave_, bytes, n);
      headerHave_ += n;
      bytes += n;
      size -= n;
      // A header is held back until complete, because its type decides whether the chunk is
      // written at all.
      if (headerHave_ < sizeof header_) continue;
      headerHave_ = 0;
      const std::uint64_t length = std::uint64_t{header_[0]} << 24 | std::uint64_t{header_[1]} << 16 |
                                   std::uint64_t{header_[2]} << 8 | std::uint64_t{header_[3]};
      const bool exif = std::memcmp(header_ + 4, "eXIf", 4) == 0;
      // Decided before exifSeen_ is updated; the other way round, the first eXIf chunk would be
      // dropped too.
      dropping_ = exif && exifSeen_;
      inHeader_ = std::memcmp(header_ + 4, "IHDR", 4) == 0 && !afterHeader_.empty();
      exifSeen_ = exifSeen_ || exif;
      // The sum is 64-bit, so even the largest length field does not wrap. An empty chunk such as
      // IEND still leaves 4 bytes to pass.
      chunkLeft_ = length + 4;  // the data and the CRC
      if (!dropping_) out.insert(out.end(), header_, header_ + sizeof header_);
    }
  }
}

std::vector<std::uint8_t> WithSingleExif(const std::vector<std::uint8_t>& png, std::vector<std::uint8_t> afterHeader) {
  std::vector<std::uint8_t> out;
  // Room for the whole input and one insertion, so dropping chunks only leaves some of it unused.
  out.reserve(png.size() + afterHeader.size());
  TSingleExifFilter filter(std::move(afterHeader));
  filter.Pass(png.data(), png.size(), out);
  return out;
}

}  // namespace detint::formats
