// Opening an input once and looking at its first bytes.
#include "formats/probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "formats/file_format.h"
#include "formats/read_fully.h"
#include "picture/bitmap.h"
#include "picture/errors.h"

namespace detint::formats {

namespace {

// The format of a start of size bytes: one byte is too short to be anything, and our BMP reader
// says what is wrong with it.
TReadFormat FormatOfStart(const std::uint8_t* bytes, std::size_t size) {
  if (size == 1) return TReadFormat::Bmp;
  return ReadFormatOf(bytes, size);
}

// Everything a stream gives until its end. A stream that holds no picture format is refused at
// its first bytes, not read to its end (/dev/zero has no end); one longer than any picture detint
// holds fails as lack of memory.
std::vector<std::uint8_t> ReadWhole(int fd) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(errno);
    if (n == 0) return bytes;
    if (bytes.size() > kMaxPixelBytes + (std::uint64_t{1} << 20)) throw OutOfMemoryError();
    const bool probed = bytes.size() >= kProbeBytes;
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (!probed && bytes.size() >= kProbeBytes) FormatOfStart(bytes.data(), bytes.size());
  }
}

// Closes a descriptor when it goes out of scope, unless released.
struct TClosing {
  int fd;
  ~TClosing() {
    if (fd >= 0) ::close(fd);
  }
  int Release() { return std::exchange(fd, -1); }
};

}  // namespace

TProbe TProbe::Of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode))) {
    TProbe probe;
    probe.name_ = path;
    // Blocking: a pipe is waited on until its writer comes, as a reader of it expects.
    TClosing stream{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (stream.fd < 0) throw EFOpenError(FullPath(path), errno);
    probe.bytes_ = std::make_shared<const std::vector<std::uint8_t>>(ReadWhole(stream.fd));
    return probe;
  }
  return OfFile(path);
}

TProbe TProbe::OfFile(const std::string& path) {
  TProbe probe;
  probe.name_ = path;
  struct stat st;
  // Non-blocking, so that no named pipe can hang the open: one given as the file, or one put in
  // its place since Of looked at it.
  TClosing file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (file.fd < 0) throw EFOpenError(FullPath(path), errno);
  if (::fstat(file.fd, &st) != 0) throw EFOpenError(FullPath(path), errno);
  if (S_ISDIR(st.st_mode)) throw EFOpenError(FullPath(path), EISDIR);
  if (!S_ISREG(st.st_mode)) throw EFOpenError(FullPath(path), EINVAL);
  probe.start_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kProbeBytes, st.st_size)));
  const ssize_t n = ReadFully(file.fd, 0, probe.start_.data(), probe.start_.size());
  if (n < 0) throw EReadError(errno);
  probe.start_.resize(static_cast<std::size_t>(n));
  probe.file_ = TOpenFile::Adopt(file.Release(), static_cast<std::uint64_t>(st.st_size));
  return probe;
}

TProbe TProbe::OfStandardInput(const std::string& name) {
  TProbe probe;
  probe.name_ = name;
  probe.bytes_ = std::make_shared<const std::vector<std::uint8_t>>(ReadWhole(STDIN_FILENO));
  return probe;
}

TReadFormat TProbe::Format() const { return FormatOfStart(Start(), StartSize()); }

std::optional<TFileFormat> TProbe::WrittenFormat() const { return FormatOfContent(Start(), StartSize()); }

}  // namespace detint::formats
