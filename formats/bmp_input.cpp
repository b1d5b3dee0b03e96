// BMP pictures behind the picture reader.
#include "formats/bmp_input.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "picture/bmp_format.h"
#include "picture/bmp_reader.h"

namespace detint::formats {

namespace {

// The sides of the picture as the first bytes give them, as sizes: 0 by 0 for a start too short
// to hold them. An OS/2 core header (12 bytes) has 16-bit sides; the others signed 32-bit ones,
// a negative height for rows top first (and a negative width, which the reader refuses).
std::array<std::uint64_t, 2> SidesOf(const std::uint8_t* bytes, std::size_t size) {
  constexpr std::size_t kWidth = bmp::kFileHeaderSize + 4, kHeight = bmp::kFileHeaderSize + 8;
  if (size < kHeight + 4) return {0, 0};
  if (bmp::Get32(bytes + bmp::kFileHeaderSize) == bmp::kCoreHeaderSize)
    return {bmp::Get16(bytes + kWidth), bmp::Get16(bytes + kWidth + 2)};
  const auto side = [&](std::size_t at) {
    return static_cast<std::uint64_t>(std::abs(std::int64_t{static_cast<std::int32_t>(bmp::Get32(bytes + at))}));
  };
  return {side(kWidth), side(kHeight)};
}

}  // namespace

TPictureHeader BmpHeaderOf(const std::uint8_t* bytes, std::size_t size) {
  const auto [width, height] = SidesOf(bytes, size);
  TPictureHeader header;
  header.width = static_cast<int>(std::min<std::uint64_t>(width, INT_MAX));
  header.height = static_cast<int>(std::min<std::uint64_t>(height, INT_MAX));
  header.bands = 3;
  return header;
}

namespace {

class TBmpInput : public TPictureReader {
 public:
  explicit TBmpInput(const TProbe& probe) : probe_(probe) {}

  TPictureHeader Header() override { return BmpHeaderOf(probe_.Start(), probe_.StartSize()); }

  TWholePicture ReadWhole(const TReadLimits& limits, TReadNotes& notes) override {
    const auto [width, height] = SidesOf(probe_.Start(), probe_.StartSize());
    CheckPictureSize(width, height, 0, false, limits);
    TWholePicture whole;
    if (const TOpenFile* file = probe_.File())
      whole.bmp = LoadBmpFrom(file->Fd(), probe_.Name(), &notes);
    else
      whole.bmp = ReadBmp(probe_.Bytes().data(), probe_.Bytes().size(), kMaxPixelBytes, &notes);
    return whole;
  }

 private:
  // Held by reference, so the probe must outlive the reader.
  const TProbe& probe_;
};

}  // namespace

std::unique_ptr<TPictureReader> OpenBmpInput(const TProbe& probe) { return std::make_unique<TBmpInput>(probe); }

}  // namespace detint::formats
