// Reading TIFF directories.
#include "formats/tiff/tiff_directory.h"

#include <cstring>

#include "formats/read_fully.h"

namespace detint::formats {

namespace {

// More entries than any writer puts in one directory: what claims more is not read.
constexpr std::uint64_t kMaxEntries = 4096;

// The TIFF types, as bits of a set of them.
enum : std::uint32_t {
  kByte = 1u << 1,
  kAscii = 1u << 2,
  kShort = 1u << 3,
  kLong = 1u << 4,
  kRational = 1u << 5,
  kUndefined = 1u << 7,
  kIfd = 1u << 13,
  kLong8 = 1u << 16,
  kIfd8 = 1u << 18,
};

// A tag of the baseline or of a common extension, with the types the standard gives it. The 64-bit
// types of offsets and counts belong to BigTIFF alone.
struct TKnownTag {
  std::uint16_t tag;
  std::uint32_t types;
  std::uint32_t bigTypes = 0;  // allowed besides, in BigTIFF
};

constexpr TKnownTag kKnownTags[] = {
    {254, kLong},                           // NewSubfileType
    {255, kShort},                          // SubfileType
    {256, kShort | kLong},                  // ImageWidth
    {257, kShort | kLong},                  // ImageLength
    {258, kShort},                          // BitsPerSample
    {259, kShort},                          // Compression
    {262, kShort},                          // PhotometricInterpretation
    {263, kShort},                          // Threshholding
    {264, kShort},                          // CellWidth
    {265, kShort},                          // CellLength
    {266, kShort},                          // FillOrder
    {269, kAscii},                          // DocumentName
    {270, kAscii},                          // ImageDescription
    {271, kAscii},                          // Make
    {272, kAscii},                          // Model
    {273, kShort | kLong, kLong8},          // StripOffsets
    {274, kShort},                          // Orientation
    {277, kShort},                          // SamplesPerPixel
    {278, kShort | kLong},                  // RowsPerStrip
    {279, kShort | kLong, kLong8},          // StripByteCounts
    {280, kShort},                          // MinSampleValue
    {281, kShort},                          // MaxSampleValue
    {282, kRational},                       // XResolution
    {283, kRational},                       // YResolution
    {284, kShort},                          // PlanarConfiguration
    {285, kAscii},                          // PageName
    {286, kRational},                       // XPosition
    {287, kRational},                       // YPosition
    {288, kLong},                           // FreeOffsets
    {289, kLong},                           // FreeByteCounts
    {290, kShort},                          // GrayResponseUnit
    {291, kShort},                          // GrayResponseCurve
    {292, kLong},                           // T4Options
    {293, kLong},                           // T6Options
    {296, kShort},                          // ResolutionUnit
    {297, kShort},                          // PageNumber
    {301, kShort},                          // TransferFunction
    {305, kAscii},                          // Software
    {306, kAscii},                          // DateTime
    {315, kAscii},                          // Artist
    {316, kAscii},                          // HostComputer
    {317, kShort},                          // Predictor
    {318, kRational},                       // WhitePoint
    {319, kRational},                       // PrimaryChromaticities
    {320, kShort},                          // ColorMap
    {321, kShort},                          // HalftoneHints
    {332, kShort},                          // InkSet
    {333, kAscii},                          // InkNames
    {334, kShort},                          // NumberOfInks
    {336, kByte | kShort},                  // DotRange
    {337, kAscii},                          // TargetPrinter
    {338, kShort},                          // ExtraSamples
    {339, kShort},                          // SampleFormat
    {340, 0},                               // SMinSampleValue: its type follows SampleFormat
    {341, 0},                               // SMaxSampleValue
    {342, kShort},                          // TransferRange
    {529, kRational},                       // YCbCrCoefficients
    {530, kShort},                          // YCbCrSubSampling
    {531, kShort},                          // YCbCrPositioning
    {532, kRational},                       // ReferenceBlackWhite
    {700, kByte | kUndefined},              // XMP
    {32996, kShort},                        // DataType (SGI)
    {32997, kShort | kLong},                // ImageDepth (SGI)
    {33432, kAscii},                        // Copyright
    {33723, kLong | kByte | kUndefined},    // IPTC
    {34377, kByte | kUndefined},            // Photoshop
    {34665, kLong | kIfd, kLong8 | kIfd8},  // EXIF directory
    {34675, kUndefined | kByte},            // ICC profile
    {34853, kLong | kIfd, kLong8 | kIfd8},  // GPS directory
    {40965, kLong | kIfd, kLong8 | kIfd8},  // interoperability directory
};

}  // namespace

TReadAt ReadAtFile(int fd) {
  return [fd](std::uint64_t offset, void* buffer, std::size_t size) {
    return ReadFully(fd, offset, buffer, size) == static_cast<ssize_t>(size);
  };
}

TReadAt ReadAtBytes(const std::vector<std::uint8_t>& bytes) {
  return [&bytes](std::uint64_t offset, void* buffer, std::size_t size) {
    return ReadAtMemory(bytes.data(), bytes.size())(offset, buffer, size);
  };
}

TReadAt ReadAtMemory(const std::uint8_t* data, std::size_t length) {
  return [data, length](std::uint64_t offset, void* buffer, std::size_t size) {
    if (offset > length || size > length - offset) return false;
    if (size > 0) std::memcpy(buffer, data + offset, size);
    return true;
  };
}

int TiffTypeSize(int type) {
  switch (type) {
    case 1:  // BYTE
    case 2:  // ASCII
    case 6:  // SBYTE
    case 7:  // UNDEFINED
      return 1;
    case 3:  // SHORT
    case 8:  // SSHORT
      return 2;
    case 4:   // LONG
    case 9:   // SLONG
    case 11:  // FLOAT
    case 13:  // IFD
      return 4;
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
    case 12:  // DOUBLE
    case 16:  // LONG8
    case 17:  // SLONG8
    case 18:  // IFD8
      return 8;
    default:
      return 0;
  }
}

std::uint64_t TTiffDirectory::Decode(const std::uint8_t* bytes, int size) const {
  std::uint64_t value = 0;
  for (int k = 0; k < size; ++k) {
    const int shift = 8 * (little_ ? k : size - 1 - k);
    value |= std::uint64_t{bytes[k]} << shift;
  }
  return value;
}

std::optional<TTiffDirectory> TTiffDirectory::First(const TReadAt& read) {
  std::uint8_t header[16];
  if (!read(0, header, 8)) return std::nullopt;
  bool little = true;
  if (header[0] == 'I' && header[1] == 'I')
    little = true;
  else if (header[0] == 'M' && header[1] == 'M')
    little = false;
  else
    return std::nullopt;
  TTiffDirectory order;
  order.little_ = little;
  const std::uint64_t version = order.Decode(header + 2, 2);
  // Classic TIFF: 32-bit offsets, 12-byte entries. BigTIFF: 64-bit offsets, 20-byte entries.
  const bool big = version == 43;
  if (!big && version != 42) return std::nullopt;
  std::uint64_t offset = order.Decode(header + 4, 4);
  if (big) {
    if (!read(0, header, 16) || order.Decode(header + 4, 2) != 8) return std::nullopt;
    offset = order.Decode(header + 8, 8);
  }
  return Read(read, little, big, offset);
}

std::optional<TTiffDirectory> TTiffDirectory::At(const TReadAt& read, std::uint64_t offset) const {
  return Read(read, little_, big_, offset);
}

std::optional<TTiffDirectory> TTiffDirectory::Read(const TReadAt& read, bool little, bool big, std::uint64_t offset) {
  TTiffDirectory d;
  d.little_ = little;
  d.big_ = big;
  d.offset_ = offset;
  const int countSize = big ? 8 : 2;
  const int entrySize = big ? 20 : 12;
  const int inPlace = big ? 8 : 4;  // the bytes of values that fit in the entry
  std::uint8_t countBytes[8];
  if (!read(offset, countBytes, countSize)) return std::nullopt;
  const std::uint64_t entries = d.Decode(countBytes, countSize);
  if (entries > kMaxEntries) return std::nullopt;
  std::vector<std::uint8_t> table(entries * entrySize);
  if (!read(offset + countSize, table.data(), table.size())) return std::nullopt;
  for (std::uint64_t k = 0; k < entries; ++k) {
    const std::uint8_t* e = table.data() + k * entrySize;
    TTiffEntry entry;
    entry.tag = static_cast<std::uint16_t>(d.Decode(e, 2));
    entry.type = static_cast<std::uint16_t>(d.Decode(e + 2, 2));
    entry.count = d.Decode(e + 4, big ? 8 : 4);
    const int size = TiffTypeSize(entry.type);
    const std::uint64_t valueField = offset + countSize + k * entrySize + (big ? 12 : 8);
    if (size != 0 && entry.count <= UINT64_MAX / static_cast<std::uint64_t>(size)) {
      entry.valueBytes = entry.count * static_cast<std::uint64_t>(size);
      entry.inEntry = entry.valueBytes <= static_cast<std::uint64_t>(inPlace);
      entry.valueOffset = entry.inEntry ? valueField : d.Decode(e + (big ? 12 : 8), inPlace);
    }
    d.entries_.push_back(entry);
  }
  // A directory cut short after its entries has no next one, as TIFF readers take it.
  std::uint8_t next[8];
  d.next_ = read(offset + countSize + table.size(), next, inPlace) ? d.Decode(next, inPlace) : 0;
  return d;
}

std::uint64_t TTiffDirectory::Size() const {
  return (big_ ? 8 : 2) + entries_.size() * (big_ ? 20 : 12) + (big_ ? 8 : 4);
}

const TTiffEntry* TTiffDirectory::Find(int tag) const {
  for (const TTiffEntry& e : entries_) {
    if (e.tag == tag) return &e;
  }
  return nullptr;
}

bool TTiffDirectory::KnownTagsWellTyped() const {
  for (const TTiffEntry& e : entries_) {
    for (const TKnownTag& known : kKnownTags) {
      if (known.tag != e.tag) continue;
      const std::uint32_t types = known.types | (big_ ? known.bigTypes : 0);
      if (e.type >= 32 || (types & (1u << e.type)) == 0 || e.count == 0) return false;
      break;
    }
  }
  return true;
}

std::optional<std::vector<std::uint64_t>> TTiffDirectory::Numbers(const TReadAt& read, const TTiffEntry& entry,
                                                                  std::uint64_t limit) const {
  const int size = TiffTypeSize(entry.type);
  const bool unsignedInteger =
      entry.type == 1 || entry.type == 3 || entry.type == 4 || entry.type == 13 || entry.type == 16 || entry.type == 18;
  if (!unsignedInteger || entry.count > limit) return std::nullopt;
  std::vector<std::uint8_t> bytes(entry.valueBytes);
  if (!read(entry.valueOffset, bytes.data(), bytes.size())) return std::nullopt;
  std::vector<std::uint64_t> values(entry.count);
  for (std::uint64_t k = 0; k < entry.count; ++k) values[k] = Decode(bytes.data() + k * size, size);
  return values;
}

}  // namespace detint::formats
