// EXIF blocks without their thumbnail.
#include "formats/tiff/exif_thumbnail.h"

#include <cstring>
#include <optional>

#include "formats/tiff/tiff_directory.h"

namespace detint::formats {

std::vector<std::uint8_t> ExifWithoutThumbnail(const std::uint8_t* data, std::size_t size) {
  constexpr int kThumbnailStart = 513, kThumbnailBytes = 514;  // JPEGInterchangeFormat(Length)
  std::vector<std::uint8_t> exif(data, data + size);
  // The TIFF structure starts after "Exif\0\0" where the block has it.
  const std::size_t base = size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0 ? 6 : 0;
  const std::size_t length = size - base;
  const TReadAt read = ReadAtMemory(data + base, length);
  const std::optional<TTiffDirectory> ifd0 = TTiffDirectory::First(read);
  if (!ifd0 || ifd0->Big()) return exif;
  const std::uint64_t link = ifd0->Offset() + ifd0->Size() - 4;
  if (link > length || length - link < 4) return exif;
  // A JPEG thumbnail's own bytes are cleared too, for writers that copy the block as it is.
  if (const std::optional<TTiffDirectory> ifd1 = ifd0->Next() != 0 ? ifd0->At(read, ifd0->Next()) : std::nullopt) {
    const auto first = [&](int tag) -> std::uint64_t {
      const TTiffEntry* entry = ifd1->Find(tag);
      const auto values = entry != nullptr ? ifd1->Numbers(read, *entry, 1) : std::nullopt;
      return values && !values->empty() ? values->front() : 0;
    };
    const std::uint64_t start = first(kThumbnailStart), bytes = first(kThumbnailBytes);
    if (start != 0 && start <= length && bytes <= length - start) std::memset(exif.data() + base + start, 0, bytes);
  }
  std::memset(exif.data() + base + link, 0, 4);
  return exif;
}

}  // namespace detint::formats
