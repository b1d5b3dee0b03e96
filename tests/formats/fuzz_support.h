// What the fuzz targets of the formats share: a failed check ends the run, and files live in memory.
#pragma once

#include <sys/mman.h>

#include <cstdlib>

namespace detint::fuzz {

// Ends the run, so that libFuzzer keeps the input that broke the check.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

// A file in memory, for the inputs and outputs of one run after another.
inline int MemoryFile(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  Check(fd >= 0);
  return fd;
}

}  // namespace detint::fuzz
