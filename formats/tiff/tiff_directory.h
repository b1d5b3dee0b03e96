// The directories of a TIFF file: which tags a picture has and where their values lie. Reads
// classic TIFF and BigTIFF, in either byte order, and never trusts an offset or a count it has
// not checked against what can be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace detint::formats {

// Reads size bytes at offset into buffer; false when the file holds fewer.
using TReadAt = std::function<bool(std::uint64_t offset, void* buffer, std::size_t size)>;

// A reader over an open file descriptor (pread) and over bytes in memory, which must outlive it.
TReadAt ReadAtFile(int fd);
TReadAt ReadAtBytes(const std::vector<std::uint8_t>& bytes);
TReadAt ReadAtMemory(const std::uint8_t* data, std::size_t size);

// One tag of a directory: its values are count values of type, at valueOffset in the file
// (inside the entry itself when they fit there).
struct TTiffEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint64_t count = 0;
  std::uint64_t valueOffset = 0;
  std::uint64_t valueBytes = 0;  // 0 for a type TIFF does not define
  bool inEntry = false;          // the values lie in the entry's own bytes
};

// The bytes a value of a TIFF type takes (BYTE 1, SHORT 2, LONG 4, RATIONAL 8, LONG8 8, ...); 0
// for a type TIFF does not define.
int TiffTypeSize(int type);

class TTiffDirectory {
 public:
  // The file's first directory; nullopt for bytes that are not a TIFF file or a directory that
  // cannot be read.
  static std::optional<TTiffDirectory> First(const TReadAt& read);

  // The directory at offset in the same file as this one (an EXIF directory, say).
  std::optional<TTiffDirectory> At(const TReadAt& read, std::uint64_t offset) const;

  bool LittleEndian() const { return little_; }
  bool Big() const { return big_; }
  std::uint64_t Offset() const { return offset_; }
  // The bytes of the directory itself: entry count, entries and the next directory's offset.
  std::uint64_t Size() const;
  std::uint64_t HeaderSize() const { return big_ ? 16 : 8; }
  std::uint64_t Next() const { return next_; }
  const std::vector<TTiffEntry>& Entries() const { return entries_; }
  const TTiffEntry* Find(int tag) const;

  // True when every tag of the directory that the TIFF baseline or a common extension defines has
  // a type the standard gives it and at least one value. libtiff refuses a file whose MinSampleValue,
  // Compression or PlanarConfiguration (among others) has another type, and passes over the other
  // tags of a wrong type: a file that fails here is left to libvips and libtiff, which decide. Only
  // this directory's own tags are looked at (not those of its EXIF directory); tags the TIFF
  // standards do not define pass, and SMinSampleValue and SMaxSampleValue never do.
  bool KnownTagsWellTyped() const;

  // The values of an entry of an unsigned integer type (BYTE, SHORT, LONG, LONG8, IFD, IFD8);
  // nullopt for another type, for more than limit values, or for values that cannot be read.
  std::optional<std::vector<std::uint64_t>> Numbers(const TReadAt& read, const TTiffEntry& entry,
                                                    std::uint64_t limit) const;

  // A number stored in the file's byte order.
  std::uint64_t Decode(const std::uint8_t* bytes, int size) const;

 private:
  static std::optional<TTiffDirectory> Read(const TReadAt& read, bool little, bool big, std::uint64_t offset);

  bool little_ = true;
  bool big_ = false;
  std::uint64_t offset_ = 0;
  std::uint64_t next_ = 0;
  std::vector<TTiffEntry> entries_;
};

}  // namespace detint::formats
