// Writing BMP files: the layout of a picture's file and the safe replacement of the target.
#include "picture/bmp_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <random>

#include "picture/bmp_format.h"
#include "picture/errors.h"
#include "picture/memory.h"

namespace detint {

namespace {

using namespace bmp;

// A file as two pieces: the headers, masks and colour table, then the pixel data, which is
// the picture's own storage (or the run-length-encoded file it was read from).
struct TParts {
  std::vector<std::uint8_t> head;
  const std::uint8_t* body = nullptr;
  std::size_t bodySize = 0;
};

TParts Layout(const TPicture& picture) {
  TParts parts;
  if (const auto& rle = picture.RunLengthFile()) {
    parts.body = rle->data();
    parts.bodySize = rle->size();
    return parts;
  }
  if (picture.Width() == 0 && picture.Height() == 0) return parts;

  const THeaderValues& values = picture.Header();
  const bool core = values.coreHeader;
  const std::vector<TColor>& table = picture.ColourTable();
  const std::uint64_t entryBytes = core ? 3 : 4;
  const std::uint64_t headerSize = core ? kCoreHeaderSize : kInfoHeaderSize;
  const std::uint64_t maskBytes = picture.HasBitFields() ? kMaskBytes : 0;
  const std::uint64_t offset = kFileHeaderSize + headerSize + maskBytes + table.size() * entryBytes;
  const std::uint64_t fileSize = offset + picture.PixelBytes();
  // Only a colour table of billions of entries could break the 32-bit fields.
  if (fileSize > UINT32_MAX) throw EWriteError();
  CheckAvailableMemory(offset);
  try {
    parts.head.assign(static_cast<std::size_t>(offset), 0);
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryError();
  }

  std::uint8_t* p = parts.head.data();
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 2, static_cast<std::uint32_t>(fileSize));
  Put32(p + kPixelOffsetField, static_cast<std::uint32_t>(offset));
  p += kFileHeaderSize;
  const int bpp = picture.BitsPerPixel();
  if (core) {
    Put32(p, kCoreHeaderSize);
    Put16(p + 4, static_cast<std::uint32_t>(picture.Width()));
    Put16(p + 6, static_cast<std::uint32_t>(picture.Height()));
    Put16(p + 8, 1);
    Put16(p + 10, static_cast<std::uint32_t>(bpp));
  } else {
    const std::int64_t height = picture.TopDown() ? -std::int64_t{picture.Height()} : picture.Height();
    Put32(p, kInfoHeaderSize);
    Put32(p + 4, static_cast<std::uint32_t>(picture.Width()));
    Put32(p + 8, static_cast<std::uint32_t>(height));
    Put16(p + 12, 1);
    Put16(p + 14, static_cast<std::uint32_t>(bpp));
    Put32(p + 16, picture.HasBitFields() ? kBitFields : kRgb);
    Put32(p + 20, static_cast<std::uint32_t>(picture.PixelBytes()));
    Put32(p + 24, static_cast<std::uint32_t>(values.xPelsPerMeter));
    Put32(p + 28, static_cast<std::uint32_t>(values.yPelsPerMeter));
    Put32(p + 32, table.empty() ? values.coloursUsed : static_cast<std::uint32_t>(table.size()));
    Put32(p + 36, picture.PixelsWritten() ? 0 : values.importantColours);
  }
  p += headerSize;
  if (maskBytes != 0) {
    const TChannelMasks m = picture.Masks();
    Put32(p, m.red);
    Put32(p + 4, m.green);
    Put32(p + 8, m.blue);
    p += maskBytes;
  }
  for (const TColor c : table) {
    p[0] = static_cast<std::uint8_t>(BlueOf(c));
    p[1] = static_cast<std::uint8_t>(GreenOf(c));
    p[2] = static_cast<std::uint8_t>(RedOf(c));
    p += entryBytes;  // the reserved byte of a 4-byte entry stays 0
  }
  parts.body = picture.Bits();
  parts.bodySize = picture.PixelBytes();
  return parts;
}

void WriteAll(const TFileWriter& writer, int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const ssize_t r = writer.write(fd, data, std::min<std::size_t>(n, std::size_t{1} << 30));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) throw EWriteError();
    data += r;
    n -= static_cast<std::size_t>(r);
  }
}

// Follows symbolic links so that saving through a link replaces the file it points at.
std::string ResolveLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (n <= 0) break;
    std::string link(buffer.data(), static_cast<std::size_t>(n));
    if (link[0] != '/') {
      const std::size_t slash = path.rfind('/');
      link = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
    }
    path = std::move(link);
  }
  return path;
}

std::string RandomSuffix() {
  static std::mt19937_64 generator(
      std::random_device{}() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(::getpid()) << 32));
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(8, ' ');
  for (char& c : s) c = kLetters[generator() % (sizeof kLetters - 1)];
  return s;
}

}  // namespace

TFileWriter SystemFileWriter() {
  return {[](int fd, const void* data, std::size_t n) { return ::write(fd, data, n); },
          [](int fd) { return ::fsync(fd); }};
}

void SaveBmp(const TPicture& picture, const std::string& path) {
  SaveBmp(picture, path, SystemFileWriter());
}

void SaveBmp(const TPicture& picture, const std::string& path, const TFileWriter& writer) {
  const std::string fullPath = FullPath(path);
  const TParts parts = Layout(picture);

  const std::string target = ResolveLinks(fullPath);
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    if (S_ISDIR(old.st_mode)) throw EFCreateError(fullPath, EISDIR);
    // A file the user may not write stays as it is, as an overwrite in place would.
    if (::access(target.c_str(), W_OK) != 0) throw EFCreateError(fullPath, errno);
  } else if (errno != ENOENT) {
    throw EFCreateError(fullPath, errno);
  }

  const std::size_t slash = target.rfind('/');
  const std::string folder = target.substr(0, slash == 0 ? 1 : slash);
  const std::string base = target.substr(slash + 1).substr(0, 200);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target.substr(0, slash + 1) + "." + base + "." + RandomSuffix() + ".tmp";
    // 0666 lets the umask decide the bits of a new file, as for any file the user creates.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw EFCreateError(fullPath, errno);

  try {
    if (exists) {
      // Best effort: only root may give a file away; the bits are what matters.
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Keep the new file's owner.
      }
      ::fchmod(fd, old.st_mode & 07777);
    }
    WriteAll(writer, fd, parts.head.data(), parts.head.size());
    WriteAll(writer, fd, parts.body, parts.bodySize);
    if (writer.fsync(fd) != 0) throw EWriteError();
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw EWriteError();
    if (::rename(temp.c_str(), target.c_str()) != 0) throw EFCreateError(fullPath, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }

  // Makes the rename itself durable; the new file is complete whatever this gives.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::vector<std::uint8_t> EncodeBmp(const TPicture& picture) {
  TParts parts = Layout(picture);
  std::vector<std::uint8_t> bytes = std::move(parts.head);
  try {
    bytes.insert(bytes.end(), parts.body, parts.body + parts.bodySize);
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryError();
  }
  return bytes;
}

}  // namespace detint
