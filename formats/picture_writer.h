// Writing any picture detint holds, in any format it writes, through one function: the window's
// saves and detint-cli's outputs alike.
#pragma once

#include <ostream>
#include <string>

#include "formats/file_format.h"
#include "formats/picture.h"

namespace detint::formats {

// Where a picture is written: the file at path, replaced safely (the old file survives any
// failure), or the stream out when one is given (path then only names it).
struct TWriteTarget {
  std::string path;
  std::ostream* out = nullptr;
};

// Writes picture as format into target.
// - BMP: a BMP picture by our own writer in its own pixel format; a picture of samples as a
//   24-bit picture of its colours (a 16-bit sample s as s / 257 rounded; alpha and metadata left
//   out), its samples let go as soon as that picture is made, so that the two are not held while
//   the file is written.
// - PNG, JPEG, TIFF, WebP: encoded through libvips with the metadata the format holds, JPEG at
//   quality (1..100); a BMP picture as an 8-bit RGB image of its colours. A picture of 16-bit
//   samples is written with them: ForFormat reduces it first for a format without them.
// Throws EFormatError when libvips cannot encode the picture, EFCreateError or EWriteError when
// the file or the stream cannot be written.
void WritePicture(TPicture&& picture, TFileFormat format, int quality, const TWriteTarget& target);

}  // namespace detint::formats
