// Reading the Compression tag from a TIFF file's first directory.
#include "formats/tiff_compression.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace detint::formats {

namespace {

// Walks the header and the first directory by hand, reading one entry at a time until the
// Compression tag turns up. The TReadAt overload does the parsing, with TByteOrder decoding every
// number once the first two bytes have set the order. The other two overloads wrap a file
// descriptor or a byte vector in a reader that returns false when it cannot deliver all the bytes
// asked for.
constexpr int kCompressionTag = 259;
constexpr int kTypeShort = 3;
constexpr int kTypeLong = 4;

// Unsigned integers of the file's byte order: "II" little-endian, "MM" big-endian.
struct TByteOrder {
  bool little = true;
  std::uint64_t Read(const std::uint8_t* bytes, int size) const {
    std::uint64_t value = 0;
    for (int k = 0; k < size; ++k) {
      // The first byte is lowest for little-endian and highest otherwise: 2A 00 after "II" and 00
      // 2A after "MM" both give 42.
      const int shift = 8 * (little ? k : size - 1 - k);
      value |= std::uint64_t{bytes[k]} << shift;
    }
    return value;
  }
};

}  // namespace

std::optional<int> TiffCompressionTag(const TReadAt& read) {
  std::uint8_t header[16];
  if (!read(0, header, 8)) return std::nullopt;
  TByteOrder order;
  if (header[0] == 'I' && header[1] == 'I')
    order.little = true;
  else if (header[0] == 'M' && header[1] == 'M')
    order.little = false;
  else
    return std::nullopt;
  const std::uint64_t version = order.Read(header + 2, 2);
  // Classic TIFF: 32-bit offsets, 12-byte entries. BigTIFF: 64-bit offsets, 20-byte entries.
  const bool big = version == 43;
  if (!big && version != 42) return std::nullopt;
  std::uint64_t directory = order.Read(header + 4, 4);
  if (big) {
    // Only 8 bytes have been read so far, and a BigTIFF header takes 16: its offset size, which
    // must be 8, is at byte 4 and the directory's offset at byte 8.
    if (!read(0, header, 16) || order.Read(header + 4, 2) != 8) return std::nullopt;
    directory = order.Read(header + 8, 8);
  }
  const int countSize = big ? 8 : 2;
  const int entrySize = big ? 20 : 12;
  std::uint8_t countBytes[8];
  if (!read(directory, countBytes, countSize)) return std::nullopt;
  const std::uint64_t entries = order.Read(countBytes, countSize);
  for (std::uint64_t k = 0; k < entries && k < 65536; ++k) {
    std::uint8_t entry[20];
    // In a classic file with its directory at 8, entry 2 starts at 8 + 2 + 2 * 12 = 34.
    if (!read(directory + countSize + k * entrySize, entry, entrySize)) return std::nullopt;
    if (order.Read(entry, 2) != kCompressionTag) continue;
    const std::uint64_t type = order.Read(entry + 2, 2);
    const std::uint8_t* value = entry + (big ? 12 : 8);  // the value itself: one number fits in place
    // A SHORT fills the first two bytes of its field, so the width matters in big-endian files: 00
    // 05 00 00 is 5 read as two bytes, but 327680 as four.
    if (type == kTypeShort) return static_cast<int>(order.Read(value, 2));
    if (type == kTypeLong) return static_cast<int>(order.Read(value, 4) & 0x7fffffff);
    return std::nullopt;
  }
  return 1;
}

std::optional<int> TiffCompressionTag(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  const std::optional<int> tag = TiffCompressionTag([fd](std::uint64_t offset, void* buffer, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // pread may return fewer bytes than asked, so the loop advances until size is used up; an end
    // of file (0) before that fails the read.
    while (size > 0) {
      const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes += n;
      size -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    }
    return true;
  });
  ::close(fd);
  return tag;
}

std::optional<int> TiffCompressionTag(const std::vector<std::uint8_t>& bytes) {
  return TiffCompressionTag([&bytes](std::uint64_t offset, void* buffer, std::size_t size) {
    // Subtracting after the first test cannot wrap, as offset + size could: with 10 bytes, offset
    // 8 and size 4, 4 > 2 refuses the read.
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    std::memcpy(buffer, bytes.data() + offset, size);
    return true;
  });
}

}  // namespace detint::formats
