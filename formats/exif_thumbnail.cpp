// EXIF blocks without their thumbnail.
#include "formats/exif_thumbnail.h"

#include <cstring>

namespace detint::formats {

// Copies an EXIF block and cuts the second image directory off the copy by zeroing the link at the
// end of the first, so a reader following the chain finds no thumbnail. The size stays the same
// and no offset moves. A block too short, without a byte-order mark or with a first directory out
// of bounds comes back unchanged.
std::vector<std::uint8_t> ExifWithoutThumbnail(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> exif(data, data + size);
  // The TIFF structure starts after "Exif\0\0" where the block has it.
  const std::size_t base = size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0 ? 6 : 0;
  if (size - base < 8) return exif;
  const std::uint8_t* tiff = data + base;
  const std::size_t length = size - base;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    little = true;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    little = false;
  } else {
    return exif;
  }
  const auto number = [&](std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) {
      // Takes the most significant byte first: the little-endian bytes 08 00 are read from index 1
      // down and give 8.
      const std::uint32_t byte = tiff[at + static_cast<std::size_t>(little ? bytes - 1 - k : k)];
      v = v << 8 | byte;
    }
    return v;
  };
  const std::size_t ifd0 = number(4, 4);
  if (ifd0 > length || length - ifd0 < 2) return exif;
  // A directory is a 2-byte count, 12 bytes an entry, then the link: at 8 with 3 entries, the link
  // is at 8 + 2 + 36 = 46.
  const std::size_t link = ifd0 + 2 + 12 * std::size_t{number(ifd0, 2)};
  if (link > length || length - link < 4) return exif;
  // A JPEG thumbnail's own bytes are cleared too, for writers that copy the block as it is.
  const std::size_t ifd1 = number(link, 4);
  if (ifd1 != 0 && ifd1 <= length && length - ifd1 >= 2) {
    const std::size_t entries = number(ifd1, 2);
    std::uint32_t start = 0, bytes = 0;
    for (std::size_t k = 0; k < entries && ifd1 + 2 + 12 * (k + 1) <= length; ++k) {
      const std::size_t entry = ifd1 + 2 + 12 * k;
      const std::uint32_t tag = number(entry, 2);
      // Type 3 is a 16-bit value in the first two bytes of the 4-byte field.
      const std::uint32_t value = number(entry + 2, 2) == 3 ? number(entry + 8, 2) : number(entry + 8, 4);
      if (tag == 513) start = value;  // JPEGInterchangeFormat
      if (tag == 514) bytes = value;  // JPEGInterchangeFormatLength
    }
    if (start != 0 && start <= length && bytes <= length - start) std::memset(exif.data() + base + start, 0, bytes);
  }
  std::memset(exif.data() + base + link, 0, 4);
  return exif;
}

}  // namespace detint::formats
