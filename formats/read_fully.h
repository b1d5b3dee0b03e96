// Reading a stretch of an open file whole, whatever the system's reads return at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace detint::formats {

// Reads size bytes at offset of the open file fd, retrying interrupted and partial reads: the bytes
// read, fewer than size only where the file ends; -1 with errno when reading fails.
ssize_t ReadFully(int fd, std::uint64_t offset, void* buffer, std::size_t size);

}  // namespace detint::formats
