// Writing pictures as BMP files, safely: the old file survives any failure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture/picture.h"

namespace detint {

// The system calls through which a save writes and flushes its file. Tests replace them to
// simulate a full disk or a failing device; they follow ::write and ::fsync (errno on failure).
struct TFileWriter {
  std::function<ssize_t(int fd, const void* data, std::size_t n)> write;
  std::function<int(int fd)> fsync;
};

// The real system calls.
TFileWriter SystemFileWriter();

// Writes the picture as a BMP file at path, replacing any file there. The bytes go to a new
// file in the same folder, which is flushed to the disk and then renamed over the target, so a
// failure at any point leaves an existing file exactly as it was and no new file behind.
// A replaced file keeps its permission bits (and, where allowed, its owner); a symbolic link
// keeps pointing at the saved file.
// Throws EFCreateError when the file cannot be created or replaced, EWriteError when writing
// or flushing fails.
void SaveBmp(const TPicture& picture, const std::string& path);
void SaveBmp(const TPicture& picture, const std::string& path, const TFileWriter& writer);

// The bytes SaveBmp writes.
std::vector<std::uint8_t> EncodeBmp(const TPicture& picture);

}  // namespace detint
