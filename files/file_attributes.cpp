// Copying the owner, group, extended attributes and permission bits of a file onto its successor.
#include "files/file_attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace detint {

namespace {

// The calls that read a size-varying list or value: asked once for the size, then for the
// bytes, again if it grew in between. Empty on failure.
template <typename TCall>
std::optional<std::vector<char>> ReadSized(const TCall& call) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return std::nullopt;
    std::vector<char> bytes(static_cast<std::size_t>(size));
    const ssize_t got = call(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    if (errno != ERANGE) return std::nullopt;
  }
  return std::nullopt;
}

// The names in a list of NUL-terminated names.
std::vector<std::string> SplitNames(const std::vector<char>& list) {
  std::vector<std::string> names;
  for (auto it = list.begin(); it != list.end();) {
    const auto end = std::find(it, list.end(), '\0');
    if (end != it) names.emplace_back(it, end);
    it = end == list.end() ? end : end + 1;
  }
  return names;
}

// A file system without extended attributes has none to copy.
std::optional<std::vector<std::string>> AttributeNames(const std::string& path) {
  const auto list = ReadSized([&](char* p, std::size_t n) { return ::llistxattr(path.c_str(), p, n); });
  if (list) return SplitNames(*list);
  if (errno == ENOTSUP) return std::vector<std::string>();
  return std::nullopt;
}

std::optional<std::vector<std::string>> AttributeNames(int fd) {
  const auto list = ReadSized([&](char* p, std::size_t n) { return ::flistxattr(fd, p, n); });
  if (list) return SplitNames(*list);
  if (errno == ENOTSUP) return std::vector<std::string>();
  return std::nullopt;
}

bool CopyAttributes(const std::string& oldPath, int newFd) {
  const auto names = AttributeNames(oldPath);
  const auto present = AttributeNames(newFd);
  if (!names || !present) return false;
  for (const std::string& name : *names) {
    const auto value =
        ReadSized([&](char* p, std::size_t n) { return ::lgetxattr(oldPath.c_str(), name.c_str(), p, n); });
    if (!value) {
      if (errno == ENODATA) continue;  // removed since it was listed
      return false;
    }
    // A label the system gave the new file as well (a security context) need not be set.
    const auto current = ReadSized([&](char* p, std::size_t n) { return ::fgetxattr(newFd, name.c_str(), p, n); });
    if (current && *current == *value) continue;
    if (::fsetxattr(newFd, name.c_str(), value->data(), value->size(), 0) != 0) return false;
  }
  for (const std::string& name : *present) {
    if (std::find(names->begin(), names->end(), name) != names->end()) continue;
    if (::fremovexattr(newFd, name.c_str()) != 0 && errno != ENODATA) return false;
  }
  return true;
}

}  // namespace

bool CarryAttributes(const std::string& oldPath, const struct stat& old, int newFd) {
  struct stat now;
  if (::fstat(newFd, &now) != 0) return false;
  // Changing the owner clears the set-user-ID bits and file capabilities, so the owner comes
  // first, then the attributes, then the bits, which also settle the access list's mask.
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(newFd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  if (!CopyAttributes(oldPath, newFd)) return false;
  return ::fchmod(newFd, old.st_mode & 07777) == 0;
}

}  // namespace detint
