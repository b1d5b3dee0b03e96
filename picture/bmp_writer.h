// Writing pictures as BMP files, safely: the old file survives any failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/safe_file.h"
#include "picture/bitmap.h"

namespace detint {

// Writes the picture as a BMP file at path, replacing any file there, by WriteFileSafely: the
// bytes go to a new file in the same folder, which is flushed to the disk and then renamed over
// the target, so a failure at any point leaves an existing file exactly as it was and no new
// file behind. A replaced file keeps its permission bits, owner, group and extended attributes;
// a symbolic link keeps pointing at the saved file; a FIFO or a device is written into.
// Throws EFCreateError when the file cannot be created or replaced, EWriteError when writing
// or flushing fails (ErrorNumber() says why).
void SaveBmp(const TBitmap& picture, const std::string& path);
void SaveBmp(const TBitmap& picture, const std::string& path, const TFileWriter& writer);

// The bytes SaveBmp writes.
std::vector<std::uint8_t> EncodeBmp(const TBitmap& picture);

}  // namespace detint
