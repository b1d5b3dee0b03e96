// The BMP headers, parsed from and written to their bytes.
#include "picture/bmp_format.h"

#include <cstdlib>

namespace detint::bmp {

// The signature is only recorded here: the caller decides what to do with a file that lacks it.
TFileHeader ParseFileHeader(const std::uint8_t* bytes) {
  return {bytes[0] == 'B' && bytes[1] == 'M', Get32(bytes + 2), Get32(bytes + kPixelOffsetField)};
}

void WriteFileHeader(const TFileHeader& header, std::uint8_t* bytes) {
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes + 2, header.fileSize);
  Put32(bytes + 6, 0);  // the two reserved fields
  Put32(bytes + kPixelOffsetField, header.pixelOffset);
}

// Starts at byte 4: the header size before it is what the caller chose this layout by, and the
// struct has no field for it.
TCoreHeader ParseCoreHeader(const std::uint8_t* bytes) {
  return {Get16(bytes + 4), Get16(bytes + 6), Get16(bytes + 8), Get16(bytes + 10)};
}

void WriteCoreHeader(const TCoreHeader& header, std::uint8_t* bytes) {
  Put32(bytes, kCoreHeaderSize);
  Put16(bytes + 4, header.width);
  Put16(bytes + 6, header.height);
  Put16(bytes + 8, header.planes);
  Put16(bytes + 10, header.bitsPerPixel);
}

// Reads all 40 bytes whatever size the header states, so for a shorter header the caller must
// supply a buffer with the rest zeroed.
TInfoHeader ParseInfoHeader(const std::uint8_t* bytes) {
  TInfoHeader h;
  h.size = Get32(bytes);
  // The cast restores the sign: a height field of 0xFFFFFF38 becomes -200, which is 200 rows
  // stored top-down.
  h.width = static_cast<std::int32_t>(Get32(bytes + 4));
  h.height = static_cast<std::int32_t>(Get32(bytes + 8));
  h.planes = Get16(bytes + 12);
  h.bitsPerPixel = Get16(bytes + 14);
  h.compression = Get32(bytes + 16);
  h.imageSize = Get32(bytes + 20);
  h.xPelsPerMeter = static_cast<std::int32_t>(Get32(bytes + 24));
  h.yPelsPerMeter = static_cast<std::int32_t>(Get32(bytes + 28));
  h.coloursUsed = Get32(bytes + 32);
  h.importantColours = Get32(bytes + 36);
  return h;
}

void WriteInfoHeader(const TInfoHeader& header, std::uint8_t* bytes) {
  // The size is written as given, but only the first 40 bytes are filled: the rest of a longer
  // header is left to the caller.
  Put32(bytes, header.size);
  Put32(bytes + 4, static_cast<std::uint32_t>(header.width));
  Put32(bytes + 8, static_cast<std::uint32_t>(header.height));
  Put16(bytes + 12, header.planes);
  Put16(bytes + 14, header.bitsPerPixel);
  Put32(bytes + 16, header.compression);
  Put32(bytes + 20, header.imageSize);
  Put32(bytes + 24, static_cast<std::uint32_t>(header.xPelsPerMeter));
  Put32(bytes + 28, static_cast<std::uint32_t>(header.yPelsPerMeter));
  Put32(bytes + 32, header.coloursUsed);
  Put32(bytes + 36, header.importantColours);
}

// Offsets count from the first mask, so the same parse serves masks inside a header and masks that
// follow it.
TMasks ParseMasks(const std::uint8_t* bytes) { return {Get32(bytes), Get32(bytes + 4), Get32(bytes + 8)}; }

TSides SidesOf(const std::uint8_t* file, std::size_t size) {
  const std::uint8_t* header = file + kFileHeaderSize;
  // The information header's sides end 12 bytes in, the core header's 8.
  if (size < kFileHeaderSize + 12) return {};
  // Core sides are unsigned 16-bit fields, so they need no sign handling.
  if (Get32(header) == kCoreHeaderSize) return {Get16(header + 4), Get16(header + 6)};
  const auto side = [](std::uint32_t field) {
    // Widened to 64 bits before the sign is dropped, as the lowest 32-bit value has no positive
    // counterpart in 32 bits: 0x80000000 gives 2147483648.
    return static_cast<std::uint64_t>(std::abs(std::int64_t{static_cast<std::int32_t>(field)}));
  };
  return {side(Get32(header + 4)), side(Get32(header + 8))};
}

void WriteMasks(const TMasks& masks, std::uint8_t* bytes) {
  Put32(bytes, masks.red);
  Put32(bytes + 4, masks.green);
  Put32(bytes + 8, masks.blue);
}

}  // namespace detint::bmp
