// Picture files held open by our own readers.
#include "formats/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "files/safe_file.h"
#include "formats/errors.h"
#include "formats/read_fully.h"
#include "formats/sample_raster.h"

namespace detint::formats {

// Owns one descriptor of a regular file and reads it at explicit offsets, so reads need no order
// among them. Copying goes through the same exact read, and a failed or short read ends here as an
// exception.
void ThrowReadError(const TText& reason) { throw EFormatError(Tr("cannot read the picture: %1", reason)); }

std::optional<TOpenFile> TOpenFile::Open(const std::string& path) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the check below
  // can turn it away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return TOpenFile(fd, static_cast<std::uint64_t>(st.st_size));
}

TOpenFile TOpenFile::Duplicate() const {
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) ThrowReadError(TText::Literal(std::strerror(errno)));
  return TOpenFile(fd, size_);
}

// The -1 left behind keeps the other's destructor from closing the descriptor now owned here.
TOpenFile::TOpenFile(TOpenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

TOpenFile& TOpenFile::operator=(TOpenFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

TOpenFile::~TOpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

void TOpenFile::ReadExactly(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) const {
  const ssize_t n = ReadFully(fd_, offset, buffer, size);
  if (n < 0) ThrowReadError(TText::Literal(std::strerror(errno)));
  // The negative case must be handled first: cast to size_t, -1 would pass as a huge count.
  if (static_cast<std::size_t>(n) < size) ThrowReadError(Tr("the file ends early"));
}

void TOpenFile::CopyTo(int fd, std::uint64_t from, std::uint64_t to) const {
  // The differences below are unsigned and would wrap if from were past to.
  if (from >= to) return;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, to - from)));
  for (std::uint64_t at = from; at < to;) {
    // A 20 MiB range goes in pieces of 8, 8 and 4 MiB.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
    ReadExactly(at, buffer.data(), n);
    const TBytePiece piece{buffer.data(), n};
    WriteAllTo(fd, std::span<const TBytePiece>(&piece, 1));
    at += n;
  }
}

}  // namespace detint::formats
