// Allocation of picture-sized buffers that reports lack of memory as the system error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace detint {

// Throws the out-of-memory system error when n bytes are clearly more than the machine has
// free, so that a huge picture is refused up front instead of getting the process killed
// when its pages are first touched.
void CheckAvailableMemory(std::uint64_t n);

// The MemAvailable figure of a meminfo file, in bytes; 0 when the file cannot be read or has no
// such line.
std::uint64_t AvailableMemory(const char* meminfoPath = "/proc/meminfo");

// The address space this process may still take under its limit (RLIMIT_AS, as `ulimit -v` sets
// it) beyond what it has; 0 when there is no limit or it cannot be read.
std::uint64_t AddressSpaceLeft();

// Whether that limit leaves too little for a run's threads to take a malloc arena and a stack each
// (64 MiB and 8 MiB on 64-bit Linux), for four threads a processor, beside 4 GiB of pictures. A
// run under such a limit spends time to save address space.
bool AddressSpaceTight();

// What CheckAvailableMemory goes by now, in bytes; 0 for unknown.
std::uint64_t AvailableMemoryNow();

// Where CheckAvailableMemory learns how much memory is free: the system's figure (MemAvailable, or
// the address space left where that is lower), unless a test
// puts its own in place (an empty function brings the system's back). 0 means unknown, and
// then nothing is refused up front.
using TAvailableMemorySource = std::function<std::uint64_t()>;
void SetAvailableMemorySource(TAvailableMemorySource source);

// Asks the system to back a large buffer with huge pages before it is first touched. Touching a
// fresh picture-sized buffer page by page costs more than working on it (a 6000 x 4000 picture
// is 18,000 small pages, each a fault); huge pages cut that to a few dozen.
constexpr std::size_t kHugePageFrom = 4u << 20;
void AdviseHugePages(void* p, std::size_t n);

// malloc or calloc of n bytes (n > 0) after CheckAvailableMemory; throws the out-of-memory
// system error on failure. Release with std::free.
std::uint8_t* AllocateBytes(std::size_t n, bool zeroed);

}  // namespace detint
