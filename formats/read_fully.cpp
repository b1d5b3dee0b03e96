// Reading a stretch of an open file whole, with pread.
#include "formats/read_fully.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace detint::formats {

ssize_t ReadFully(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    if (offset + done > static_cast<std::uint64_t>(INT64_MAX)) break;  // beyond any file's end
    const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace detint::formats
