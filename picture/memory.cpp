// Allocation of picture-sized buffers that reports lack of memory as the system error.
#include "picture/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture/errors.h"

namespace detint {

namespace {

// Below this size an allocation is not worth a look at the system's memory figures.
constexpr std::uint64_t kCheckFrom = 64ull << 20;

// MemAvailable of /proc/meminfo in bytes, or 0 when it cannot be read.
std::uint64_t AvailableMemory() {
  std::FILE* f = std::fopen("/proc/meminfo", "re");
  if (f == nullptr) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
  }
  std::fclose(f);
  return static_cast<std::uint64_t>(kib) * 1024;
}

}  // namespace

void CheckAvailableMemory(std::uint64_t n) {
  if (n < kCheckFrom) return;
  const std::uint64_t available = AvailableMemory();
  if (available != 0 && n > available) throw OutOfMemoryError();
}

std::uint8_t* AllocateBytes(std::size_t n, bool zeroed) {
  CheckAvailableMemory(n);
  void* p = zeroed ? std::calloc(n, 1) : std::malloc(n);
  if (p == nullptr) throw OutOfMemoryError();
  return static_cast<std::uint8_t*>(p);
}

}  // namespace detint
