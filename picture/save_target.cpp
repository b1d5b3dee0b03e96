// Following the symbolic links of a save's path, with the protection of sticky folders.
#include "picture/save_target.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "picture/errors.h"

namespace detint {

namespace {

// The system's own limit on the links of one path.
constexpr int kMaxLinks = 40;

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool MayFollowLink(const struct stat& link, const struct stat& folder) {
  const bool guarded = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !guarded || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

TSaveTarget FindSaveTarget(const std::string& fullPath) {
  TSaveTarget target;
  target.path = fullPath;
  std::vector<char> buffer(PATH_MAX);
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st;
    if (::lstat(target.path.c_str(), &st) != 0) {
      if (errno == ENOENT) return target;
      throw EFCreateError(fullPath, errno);
    }
    if (!S_ISLNK(st.st_mode)) {
      target.exists = true;
      target.status = st;
      return target;
    }
    if (hop == kMaxLinks) break;

    const std::string folder = FolderOf(target.path);
    struct stat folderStatus;
    if (::stat(folder.c_str(), &folderStatus) != 0) throw EFCreateError(fullPath, errno);
    if (!MayFollowLink(st, folderStatus)) throw EFCreateError(fullPath, EACCES);

    const ssize_t n = ::readlink(target.path.c_str(), buffer.data(), buffer.size());
    if (n < 0) throw EFCreateError(fullPath, errno);
    if (static_cast<std::size_t>(n) == buffer.size()) throw EFCreateError(fullPath, ENAMETOOLONG);
    if (n == 0) throw EFCreateError(fullPath, ENOENT);
    std::string link(buffer.data(), static_cast<std::size_t>(n));
    // The kernel's links to open files (/proc/PID/fd/N, reached as /dev/stdout or /dev/fd/N) name
    // a pipe or a socket as "pipe:[inode]", which is no path: only the link itself opens it.
    if (link.rfind("pipe:[", 0) == 0 || link.rfind("socket:[", 0) == 0) {
      struct stat opened;
      if (::stat(target.path.c_str(), &opened) == 0 && (S_ISFIFO(opened.st_mode) || S_ISSOCK(opened.st_mode))) {
        target.exists = true;
        target.status = opened;
        target.throughProcLink = true;
        return target;
      }
    }
    target.path = link[0] == '/' ? std::move(link) : (folder == "/" ? "" : folder) + "/" + link;
  }
  throw EFCreateError(fullPath, ELOOP);
}

}  // namespace detint
