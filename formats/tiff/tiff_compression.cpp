// Reading the Compression tag from a TIFF file's first directory.
#include "formats/tiff/tiff_compression.h"

#include <fcntl.h>
#include <unistd.h>

namespace detint::formats {

namespace {

// Looks up a single entry of the directory TTiffDirectory parses and returns its value as an int.
// The path and byte-vector overloads only supply a reader to the TReadAt overload, which decides
// the result.
constexpr int kCompressionTag = 259;
constexpr int kTypeShort = 3;
constexpr int kTypeLong = 4;

}  // namespace

std::optional<int> TiffCompressionTag(const TReadAt& read) {
  const std::optional<TTiffDirectory> directory = TTiffDirectory::First(read);
  if (!directory) return std::nullopt;
  const TTiffEntry* entry = directory->Find(kCompressionTag);
  if (entry == nullptr) return 1;
  if (entry->type != kTypeShort && entry->type != kTypeLong) return std::nullopt;
  // The limit of 1 rejects two or more values; a count of 0 passes it and leaves values empty,
  // where front() would be undefined.
  const auto values = directory->Numbers(read, *entry, 1);
  if (!values || values->empty()) return std::nullopt;
  // Clearing bit 31 keeps a LONG non-negative: 0x80000005 gives 5.
  return static_cast<int>(values->front() & 0x7fffffff);
}

std::optional<int> TiffCompressionTag(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  const std::optional<int> tag = TiffCompressionTag(ReadAtFile(fd));
  ::close(fd);
  return tag;
}

std::optional<int> TiffCompressionTag(const std::vector<std::uint8_t>& bytes) {
  return TiffCompressionTag(ReadAtBytes(bytes));
}

}  // namespace detint::formats
