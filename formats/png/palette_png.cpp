// Palette PNG files corrected through their colour table, by copying them.
#include "formats/png/palette_png.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>

#include "files/safe_file.h"
#include "formats/read_fully.h"

namespace detint::formats {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint8_t kIndexedColour = 3;
constexpr std::uint32_t kMaxChunkLength = 0x7fffffff;  // the largest a PNG allows

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void PutBigEndian32(std::uint8_t* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

// The CRC of a PNG chunk's type and data (ISO 3309, as zlib's crc32), continued from the CRC of
// the bytes before (0 for none).
std::uint32_t PngCrc(const std::uint8_t* bytes, std::size_t size, std::uint32_t before = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = ~before;
  for (std::size_t k = 0; k < size; ++k) crc = table[(crc ^ bytes[k]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

// True when the chunk at offset, of the given data length, carries the CRC of its type and data.
bool CrcHolds(int fd, std::uint64_t offset, std::uint32_t length) {
  std::vector<std::uint8_t> block(std::min<std::size_t>(4 + std::size_t{length}, std::size_t{1} << 16));
  std::uint32_t crc = 0;
  for (std::uint64_t at = offset + 4, end = offset + 8 + std::uint64_t{length}; at < end;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - at));
    if (ReadFully(fd, at, block.data(), n) != static_cast<ssize_t>(n)) return false;
    crc = PngCrc(block.data(), n, crc);
    at += n;
  }
  std::uint8_t stored[4];
  if (ReadFully(fd, offset + 8 + std::uint64_t{length}, stored, 4) != 4) return false;
  return BigEndian32(stored) == crc;
}

}  // namespace

std::optional<TPalettePng> TPalettePng::Open(const std::string& path) {
  std::optional<TOpenFile> file = TOpenFile::Open(path);
  if (!file) return std::nullopt;
  return Open(std::move(*file));
}

std::optional<TPalettePng> TPalettePng::Open(TOpenFile file) {
  TPalettePng png(std::move(file));
  const int fd = png.file_.Fd();
  const std::uint64_t fileSize = png.file_.Size();

  std::uint8_t start[8 + 8 + 13];  // the signature, then IHDR's length, type and data
  if (ReadFully(fd, 0, start, sizeof start) != static_cast<ssize_t>(sizeof start)) return std::nullopt;
  if (std::memcmp(start, kSignature, 8) != 0 || BigEndian32(start + 8) != 13 || std::memcmp(start + 12, "IHDR", 4) != 0)
    return std::nullopt;
  const std::uint8_t bitDepth = start[24];
  const std::uint8_t colourType = start[25];
  if (colourType != kIndexedColour || (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8))
    return std::nullopt;

  // Every chunk up to the end: exactly one colour table before the image data, every chunk
  // within the file and whole, its CRC right. A file that breaks any of this goes to libvips, which
  // deals with it as its PNG decoder does, so a damaged chunk is never copied into an output.
  bool palette = false;
  bool imageData = false;
  for (std::uint64_t at = 8;;) {
    std::uint8_t head[8];
    if (at > fileSize || fileSize - at < 12) return std::nullopt;
    if (ReadFully(fd, at, head, sizeof head) != static_cast<ssize_t>(sizeof head)) return std::nullopt;
    const std::uint32_t length = BigEndian32(head);
    if (length > kMaxChunkLength || fileSize - at - 12 < length) return std::nullopt;
    if (!CrcHolds(fd, at, length)) return std::nullopt;
    if (std::memcmp(head + 4, "PLTE", 4) == 0) {
      if (palette || imageData || length == 0 || length % 3 != 0 || length > 3 * 256) return std::nullopt;
      palette = true;
      png.paletteOffset_ = at;
      png.paletteBytes_ = length;
    }
    if (std::memcmp(head + 4, "IDAT", 4) == 0) imageData = true;
    if (std::memcmp(head + 4, "IEND", 4) == 0) break;
    at += 12 + std::uint64_t{length};
  }
  if (!palette || !imageData) return std::nullopt;
  return png;
}

void TPalettePng::WriteMapped(const std::array<std::vector<std::uint16_t>, 3>& map, int fd) const {
  // The colour table's chunk: length, type, entries, CRC over type and entries.
  std::vector<std::uint8_t> chunk(12 + std::size_t{paletteBytes_});
  file_.ReadExactly(paletteOffset_, chunk.data(), chunk.size());
  if (BigEndian32(chunk.data()) != paletteBytes_ || std::memcmp(chunk.data() + 4, "PLTE", 4) != 0)
    ThrowReadError(Tr("the file changed while it was read"));
  std::uint8_t* entry = chunk.data() + 8;
  for (std::uint32_t k = 0; k < paletteBytes_; k += 3, entry += 3) {
    for (int c = 0; c < 3; ++c) entry[c] = static_cast<std::uint8_t>(map[c][entry[c]]);
  }
  PutBigEndian32(chunk.data() + 8 + paletteBytes_, PngCrc(chunk.data() + 4, 4 + std::size_t{paletteBytes_}));

  file_.CopyTo(fd, 0, paletteOffset_);
  const TBytePiece piece{chunk.data(), chunk.size()};
  WriteAllTo(fd, std::span<const TBytePiece>(&piece, 1));
  file_.CopyTo(fd, paletteOffset_ + chunk.size(), file_.Size());
}

}  // namespace detint::formats
