// Allocation of picture-sized buffers that reports lack of memory as the system error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace detint {

// Throws the out-of-memory system error when n bytes are clearly more than the machine has
// free, so that a huge picture is refused up front instead of getting the process killed
// when its pages are first touched.
void CheckAvailableMemory(std::uint64_t n);

// malloc or calloc of n bytes (n > 0) after CheckAvailableMemory; throws the out-of-memory
// system error on failure. Release with std::free.
std::uint8_t* AllocateBytes(std::size_t n, bool zeroed);

}  // namespace detint
