// What files declare of their light, built byte by byte for tests: PNG chunks (with their CRC,
// computed bit by bit here) and EXIF blocks that mark a colour space.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace detint::test {

using TBytes = std::vector<std::uint8_t>;

inline void PutBig32(TBytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The CRC of PNG over bytes[from..], bit by bit.
inline std::uint32_t PngCrcOf(const TBytes& bytes, std::size_t from) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t k = from; k < bytes.size(); ++k) {
    c ^= bytes[k];
    for (int b = 0; b < 8; ++b) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// A whole PNG chunk; a wrong CRC when goodCrc is false.
inline TBytes PngChunk(const std::string& type, const TBytes& data, bool goodCrc = true) {
  TBytes out;
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  PutBig32(out, PngCrcOf(out, 4) ^ (goodCrc ? 0u : 1u));
  return out;
}

// Big-endian 32-bit numbers, as gAMA and cHRM hold them.
inline TBytes Big32s(std::initializer_list<std::uint32_t> values) {
  TBytes out;
  for (const std::uint32_t v : values) PutBig32(out, v);
  return out;
}

// The PNG file png with chunks after its IHDR chunk (which ends at byte 33).
inline TBytes WithChunksAfterHeader(const TBytes& png, const TBytes& chunks) {
  TBytes out(png.begin(), png.begin() + 33);
  out.insert(out.end(), chunks.begin(), chunks.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

// An EXIF block: "Exif\0\0", a little-endian TIFF header, IFD0 linking to the EXIF directory, which
// holds ColorSpace and (withInterop) links to the interoperability directory (at interopAt, its
// own place when 0) with its index of up to 3 characters.
inline TBytes ExifBlock(std::uint16_t colourSpace, const char* index, bool withInterop = true,
                        std::uint32_t interopAt = 0) {
  TBytes b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto le16 = [&](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const auto le32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>((v >> (8 * k)) & 0xff));
  };
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    le16(tag);
    le16(type);
    le32(count);
    le32(value);
  };
  // IFD0 at 8: one entry, 18 bytes; the EXIF directory at 26: two entries, 30 bytes; the
  // interoperability directory at 56.
  le16(1);
  entry(34665, 4, 1, 26);
  le32(0);
  le16(withInterop ? 2 : 1);
  entry(40961, 3, 1, colourSpace);
  if (withInterop) entry(40965, 4, 1, interopAt != 0 ? interopAt : 56);
  le32(0);
  if (!withInterop) return b;
  le16(1);
  std::uint32_t text = 0;
  for (int k = 0; k < 3 && index[k] != 0; ++k) text |= std::uint32_t(std::uint8_t(index[k])) << (8 * k);
  entry(1, 2, 4, text);
  le32(0);
  return b;
}

}  // namespace detint::test
