// BMP pictures behind the picture reader.
#include "formats/bmp/bmp_input.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "picture/bmp_format.h"
#include "picture/bmp_reader.h"

namespace detint::formats {

TPictureHeader BmpHeaderOf(const std::uint8_t* bytes, std::size_t size) {
  const bmp::TSides sides = bmp::SidesOf(bytes, size);
  TPictureHeader header;
  // The sides are compared as 64-bit numbers before the cast, so a side of 2147483648 becomes
  // 2147483647 instead of a negative int.
  header.width = static_cast<int>(std::min<std::uint64_t>(sides.width, INT_MAX));
  header.height = static_cast<int>(std::min<std::uint64_t>(sides.height, INT_MAX));
  header.bands = 3;
  return header;
}

namespace {

class TBmpInput : public TPictureReader {
 public:
  explicit TBmpInput(const TProbe& probe) : probe_(probe) {}

  TPictureHeader ReadHeader() override { return BmpHeaderOf(probe_.Start(), probe_.StartSize()); }

  TPicture ReadWhole(const TReadLimits& limits, TReadNotes& notes) override {
    const bmp::TSides sides = bmp::SidesOf(probe_.Start(), probe_.StartSize());
    // The check gets the full 64-bit sides, not the clamped ones ReadHeader gives, and stands
    // before both readers so that it comes ahead of any pixel work.
    CheckPictureSize(sides.width, sides.height, 0, false, limits);
    // A probe with an open file is read through its descriptor; otherwise the picture is decoded
    // from the bytes the probe holds.
    if (const TOpenFile* file = probe_.File()) return LoadBmpFrom(file->Fd(), probe_.Name(), &notes);
    return ReadBmp(probe_.Bytes().data(), probe_.Bytes().size(), kMaxPixelBytes, &notes);
  }

 private:
  // Held by reference, so the probe must outlive the reader that OpenBmpInput returns.
  const TProbe& probe_;
};

}  // namespace

std::unique_ptr<TPictureReader> OpenBmpInput(const TProbe& probe) { return std::make_unique<TBmpInput>(probe); }

}  // namespace detint::formats
