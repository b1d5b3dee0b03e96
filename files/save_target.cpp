// Following the symbolic links of a save's path, with the protection of sticky folders.
#include "files/save_target.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "files/errors.h"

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

namespace {

// The names of a path's components, in order; empty ones ("//") and "." left out.
void PushComponents(const std::string& path, std::vector<std::string>& reversed) {
  std::vector<std::string> names;
  std::size_t k = 0;
  while (k < path.size()) {
    const std::size_t slash = std::min(path.find('/', k), path.size());
    if (slash > k && path.compare(k, slash - k, ".") != 0) names.push_back(path.substr(k, slash - k));
    k = slash + 1;
  }
  // Kept as a stack: the next component last.
  reversed.insert(reversed.end(), names.rbegin(), names.rend());
}

std::string Joined(const std::string& folder, const std::string& name) {
  std::string joined = folder;
  if (joined != "/") joined += '/';
  joined += name;
  return joined;
}

}  // namespace

// The path is walked a component at a time from the root, so that a link anywhere in it, a folder
// link as much as the file's own, is followed only as the rule allows.
TSaveTarget FindSaveTarget(const std::string& fullPath) {
  TSaveTarget target;
  std::vector<std::string> rest;  // the components still to walk, the next one last
  PushComponents(fullPath, rest);
  std::string walked = "/";  // the part walked so far: a folder reached without links
  std::vector<char> buffer(PATH_MAX);
  int links = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.back());
    rest.pop_back();
    if (name == "..") {
      walked = FolderOf(walked);
      continue;
    }
    const std::string path = Joined(walked, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) throw EFCreateError(fullPath, errno);
      // The file the save would create, or a missing folder that its creation then reports.
      target.path = path;
      while (!rest.empty()) {
        target.path = Joined(target.path, rest.back());
        rest.pop_back();
      }
      return target;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (rest.empty()) {
        target.path = path;
        target.exists = true;
        target.status = st;
        return target;
      }
      walked = path;
      continue;
    }
    if (++links > kMaxLinks) throw EFCreateError(fullPath, ELOOP);
    struct stat folderStatus;
    if (::stat(walked.c_str(), &folderStatus) != 0) throw EFCreateError(fullPath, errno);
    if (!MayFollowLink(st, folderStatus)) throw EFCreateError(fullPath, EACCES);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) throw EFCreateError(fullPath, errno);
    if (static_cast<std::size_t>(n) == buffer.size()) throw EFCreateError(fullPath, ENAMETOOLONG);
    if (n == 0) throw EFCreateError(fullPath, ENOENT);
    const std::string link(buffer.data(), static_cast<std::size_t>(n));
    // The kernel's links to open files (/proc/PID/fd/N, reached as /dev/stdout or /dev/fd/N) name
    // a pipe or a socket as "pipe:[inode]", which is no path: only the link itself opens it.
    if (rest.empty() && (link.rfind("pipe:[", 0) == 0 || link.rfind("socket:[", 0) == 0)) {
      struct stat opened;
      if (::stat(path.c_str(), &opened) == 0 && (S_ISFIFO(opened.st_mode) || S_ISSOCK(opened.st_mode))) {
        target.path = path;
        target.exists = true;
        target.status = opened;
        target.throughProcLink = true;
        return target;
      }
    }
    // An absolute link starts again from the root; a relative one from the link's folder.
    if (link[0] == '/') walked.assign(1, '/');
    PushComponents(link, rest);
  }
  // The path names a folder (the root, or one reached through "..").
  target.path = walked;
  if (::stat(walked.c_str(), &target.status) != 0) throw EFCreateError(fullPath, errno);
  target.exists = true;
  return target;
}

}  // namespace detint
