// A picture file held open by the readers of our own (uncompressed TIFF, palette PNG), which read
// it at offsets and copy it, altered where they lie, into the corrected file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/text.h"

namespace detint::formats {

// The bytes read and written at a time when a file is copied.
inline constexpr std::size_t kCopyChunk = std::size_t{8} << 20;

class TOpenFile {
 public:
  // The regular file at path, open for reading; nullopt when it cannot be opened or is not a
  // regular file (a FIFO is never waited on).
  static std::optional<TOpenFile> Open(const std::string& path);
  // The regular file open as fd, of size bytes; owned from now on.
  static TOpenFile Adopt(int fd, std::uint64_t size) { return TOpenFile(fd, size); }
  // The same open file under a descriptor of its own (dup), for a reader that keeps it: every read
  // here is at an offset, so the two never disturb each other. Throws EFormatError when the
  // system has no descriptor left.
  TOpenFile Duplicate() const;

  TOpenFile(TOpenFile&& other) noexcept;
  TOpenFile& operator=(TOpenFile&& other) noexcept;
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;
  ~TOpenFile();

  int Fd() const { return fd_; }
  std::uint64_t Size() const { return size_; }  // when it was opened

  // Reads size bytes at offset. Throws EFormatError "cannot read the picture: ..." when reading
  // fails or the file ends before.
  void ReadExactly(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) const;

  // Writes the bytes from offset `from` up to `to` into the open file fd as they are, kCopyChunk
  // at a time. Throws as ReadExactly, and EWriteError when fd cannot be written.
  void CopyTo(int fd, std::uint64_t from, std::uint64_t to) const;

 private:
  TOpenFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Throws EFormatError "cannot read the picture: " followed by reason.
[[noreturn]] void ThrowReadError(const TText& reason);

}  // namespace detint::formats
