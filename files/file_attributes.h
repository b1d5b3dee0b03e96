// What a replaced file carried besides its bytes, given to the file that replaces it.
#pragma once

#include <sys/stat.h>

#include <string>

namespace detint {

// Gives the new file open at newFd what the old file at oldPath (of status old) carried: its
// owner and group, its extended attributes (the access control list is one) and its permission
// bits. Attributes the new file got from its folder and the old one lacks are removed. False
// as soon as any of it cannot be given, such as another user's file saved by an unprivileged
// user or an attribute the user may not set: the caller then writes into the old file instead.
bool CarryAttributes(const std::string& oldPath, const struct stat& old, int newFd);

}  // namespace detint
