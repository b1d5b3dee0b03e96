// Allocation of picture-sized buffers that reports lack of memory as the system error.
#include "picture/memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "picture/errors.h"

namespace detint {

namespace {

// Below this size an allocation is not worth a look at the system's memory figures.
constexpr std::uint64_t kCheckFrom = 64ull << 20;

std::uint64_t SystemAvailableMemory() {
  const std::uint64_t system = AvailableMemory();
  const std::uint64_t left = AddressSpaceLeft();
  if (system == 0 || left == 0) return std::max(system, left);
  return std::min(system, left);
}

TAvailableMemorySource& CurrentSource() {
  static TAvailableMemorySource source = SystemAvailableMemory;
  return source;
}

}  // namespace

std::uint64_t AvailableMemory(const char* meminfoPath) {
  std::FILE* f = std::fopen(meminfoPath, "re");
  if (f == nullptr) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
  }
  std::fclose(f);
  return static_cast<std::uint64_t>(kib) * 1024;
}

std::uint64_t AddressSpaceLeft() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  // The first field of statm is the process's size in pages.
  unsigned long long pages = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (f == nullptr) return 0;
  const bool read = std::fscanf(f, "%llu", &pages) == 1;
  std::fclose(f);
  if (!read) return 0;
  const std::uint64_t used = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
  // A process already at its limit has one byte left, not an unknown amount.
  return cap > used ? cap - used : 1;
}

bool AddressSpaceTight() {
  const std::uint64_t left = AddressSpaceLeft();
  if (left == 0) return false;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  const std::uint64_t processors = online > 0 ? static_cast<std::uint64_t>(online) : 1;
  constexpr std::uint64_t kPerThread = std::uint64_t{72} << 20;
  return left < (std::uint64_t{4} << 30) + processors * 4 * kPerThread;
}

std::uint64_t AvailableMemoryNow() { return CurrentSource()(); }

void SetAvailableMemorySource(TAvailableMemorySource source) {
  CurrentSource() = source ? std::move(source) : TAvailableMemorySource(SystemAvailableMemory);
}

void CheckAvailableMemory(std::uint64_t n) {
  if (n < kCheckFrom) return;
  const std::uint64_t available = CurrentSource()();
  if (available != 0 && n > available) throw OutOfMemoryError();
}

void AdviseHugePages(void* p, std::size_t n) {
  if (n < kHugePageFrom) return;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + 4095) & ~std::uintptr_t{4095};
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~std::uintptr_t{4095};
  // Only advice: where the system has no huge pages the buffer works as before.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

std::uint8_t* AllocateBytes(std::size_t n, bool zeroed) {
  CheckAvailableMemory(n);
  void* p = zeroed ? std::calloc(n, 1) : std::malloc(n);
  if (p == nullptr) throw OutOfMemoryError();
  AdviseHugePages(p, n);
  return static_cast<std::uint8_t*>(p);
}

}  // namespace detint
