// The picture file the window loads: opened once and its first bytes looked at once, then read on
// that open file by our BMP reader or by the reader of its format.
#pragma once

#include <string>

#include "formats/picture.h"
#include "picture/bitmap.h"

namespace detint {

// The file at path read as a BMP picture, whatever its first bytes, as the load button reads
// it. Throws the BMP reader's errors; a folder, a pipe or a device is refused as it refuses one,
// without a byte read, and a pipe is never waited on.
TBitmap ReadBmpFile(const std::string& path);

// The file at path read by the reader its first bytes pick, as a drop or a name given at start
// reads it: a BMP file exactly as ReadBmpFile reads it, any other as ReadOtherFormat does.
// What cannot be opened or is not a regular file is refused as ReadBmpFile refuses it.
formats::TPicture ReadPictureFile(const std::string& path);

// As ReadPictureFile, but a file of no bytes is refused, as detint-cli refuses it: no picture in it.
formats::TPicture ReadPictureFileWithContent(const std::string& path);

}  // namespace detint
