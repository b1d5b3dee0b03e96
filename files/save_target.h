// Where a save through a path ends up once its symbolic links are followed.
#pragma once

#include <sys/stat.h>

#include <string>

namespace detint {

struct TSaveTarget {
  std::string path;  // the file itself, never a symbolic link
  bool exists = false;
  struct stat status {};  // the file's status, when it exists
  // path is the kernel's link to an open pipe or socket (/dev/stdout, /dev/fd/63 from ">(command)"),
  // which has no name of its own: it is opened through the link, and status is the pipe's.
  bool throughProcLink = false;
};

// Follows the symbolic links of fullPath (absolute), component by component and hop by hop, as
// the system lets this user follow them: a link in a world-writable folder with the sticky bit
// (such as /tmp) is followed only when it belongs to the effective user or to the folder's owner,
// whatever the system's own setting, so that another user's link there cannot send the save to a
// file of the victim's choosing. This holds for a link to a folder anywhere in the path as for
// the file's own.
// A relative link is read from the folder holding it; a dangling link leads to the file that
// the save would create. Throws EFCreateError (with EACCES for a link that may not be followed,
// ELOOP for too many links, or the system's error) naming fullPath. The kernel's link to an open
// pipe or socket, which has no path, ends the walk there, with throughProcLink set.
TSaveTarget FindSaveTarget(const std::string& fullPath);

// The folder of an absolute path: all before its last "/", or "/" itself.
std::string FolderOf(const std::string& path);

// True when the link may be followed from the folder that holds it.
bool MayFollowLink(const struct stat& link, const struct stat& folder);

}  // namespace detint
