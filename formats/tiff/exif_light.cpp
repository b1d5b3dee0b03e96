// Reading the EXIF marking of Adobe RGB.
#include "formats/tiff/exif_light.h"

#include <cstring>
#include <optional>
#include <vector>

#include "formats/tiff/tiff_directory.h"

namespace detint::formats {

namespace {

constexpr int kExifDirectory = 34665, kColorSpace = 40961, kInteropDirectory = 40965, kInteropIndex = 1;
constexpr std::uint64_t kUncalibrated = 65535;

// The first value of an integer tag, or nothing.
std::optional<std::uint64_t> First(const TTiffDirectory& ifd, const TReadAt& read, int tag) {
  // An absent tag and one whose value cannot be read both give nothing, so a caller that must tell
  // them apart calls Find itself.
  const TTiffEntry* entry = ifd.Find(tag);
  if (entry == nullptr) return std::nullopt;
  const auto values = ifd.Numbers(read, *entry, 1);
  if (!values || values->empty()) return std::nullopt;
  return values->front();
}

}  // namespace

void ReadExifLight(const std::uint8_t* data, std::size_t size, TLightMarks& marks) {
  // Offsets inside the block count from its TIFF header, so a leading "Exif\0\0" is skipped; the
  // size test keeps memcmp within a shorter block.
  const std::size_t base = size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0 ? 6 : 0;
  const TReadAt read = ReadAtMemory(data + base, size - base);
  // Returns void, so "return fault(...)" records the reason and ends the reading with exifAdobeRgb
  // untouched.
  const auto fault = [&](const TText& why) { marks.faults.push_back(TMarkFault::Of(TMarkRank::ExifAdobeRgb, why)); };
  const std::optional<TTiffDirectory> ifd0 = TTiffDirectory::First(read);
  if (!ifd0) return fault(Tr("the EXIF block cannot be read"));
  if (ifd0->Find(kExifDirectory) == nullptr) return;  // no colour space marked
  const std::optional<std::uint64_t> exifAt = First(*ifd0, read, kExifDirectory);
  const std::optional<TTiffDirectory> exif = exifAt ? ifd0->At(read, *exifAt) : std::nullopt;
  if (!exif) return fault(Tr("the EXIF block links to an EXIF directory that cannot be read"));
  const std::optional<std::uint64_t> space = First(*exif, read, kColorSpace);
  // An empty optional compares unequal too: a missing or unreadable ColorSpace ends here without a
  // fault, as does 1 (sRGB).
  if (space != kUncalibrated) return;
  // An uncalibrated colour space is Adobe RGB only where the interoperability index says so.
  const std::optional<std::uint64_t> interopAt = First(*exif, read, kInteropDirectory);
  const std::optional<TTiffDirectory> interop = interopAt ? exif->At(read, *interopAt) : std::nullopt;
  // Empty both when the tag is absent, which is no fault, and when its link is broken, which is
  // one.
  if (!interop) {
    if (exif->Find(kInteropDirectory) != nullptr)
      fault(Tr("the EXIF block links to an interoperability directory that cannot be read"));
    return;
  }
  const TTiffEntry* index = interop->Find(kInteropIndex);
  // Type 2 is ASCII, whose count includes the closing NUL: "R03" normally counts 4, and fewer than
  // 3 could not fill text.
  if (index == nullptr || index->type != 2 || index->count < 3) return;
  char text[3];
  if (!read(index->valueOffset, text, sizeof text))
    return fault(Tr("the EXIF block holds an interoperability index that cannot be read"));
  // Only three characters are compared, so no NUL is needed; another index, such as "R98", stores
  // false.
  marks.exifAdobeRgb = std::memcmp(text, "R03", 3) == 0;
}

}  // namespace detint::formats
