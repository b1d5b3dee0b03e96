// Reading the pictures of a run of detint-cli and writing the corrected ones, in whichever format:
// BMP by our own reader and writer, the other formats through libvips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/settings.h"
#include "formats/image.h"
#include "picture/bmp_reader.h"
#include "picture/picture.h"

namespace detint::cli {

// A picture as read: a BMP file by our own reader, anything else through libvips.
struct TLoaded {
  std::optional<TPicture> bmp;
  std::optional<formats::TImage> image;
  std::optional<formats::TFileFormat> format;  // by the content; none for a format detint does not write
  const TRaster& Raster() const {
    if (bmp) return *bmp;
    return *image;
  }
};

// Whether the file at path is read as BMP. Only a regular file is looked into; any other file (a
// FIFO, a device) is read as BMP. Throws formats::EFormatError for an empty file, and for a file
// whose first bytes are of no format detint reads (BMP, PNG, JPEG, TIFF, WebP, GIF).
bool LooksLikeBmp(const std::string& path);

// The format of the file at path, by its content: nullopt for one detint does not write, or for a
// file that is not a regular file.
std::optional<formats::TFileFormat> FormatOfFile(const std::string& path);

// Reads IN: kStandardStream, or a pipe or device named as IN, is read whole first (it can be read
// only once); the format is taken from the content. An empty input, or one of no format detint
// reads, fails with formats::EFormatError, a stream as soon as its first bytes show it.
// A BMP picture of more pixels than limits allow fails before its pixels are read; the other
// formats are checked by the formats library, with the limits given to formats::SetReadLimits.
TLoaded LoadInput(const std::string& input, TReadNotes& notes, const formats::TReadLimits& limits);

// The format the corrected picture is written in: --format, else OUT's extension, else the
// input's own (inputFormat), else PNG.
formats::TFileFormat OutputFormat(const TSettings& settings, const std::string& output,
                                  std::optional<formats::TFileFormat> inputFormat);

// A BMP picture's colours as an 8-bit RGB image, for writing it in another format.
formats::TImage ImageOf(const TPicture& picture);

// An image's colours as a 24-bit BMP picture. The image is taken, so that a caller that gives it
// up (std::move) no longer holds its samples once the picture is made.
TPicture PictureOf(formats::TImage image);

// The format's name as users know it: "BMP", "PNG", "JPEG", "TIFF", "WebP".
const char* FormatName(formats::TFileFormat format);

// Writes a whole encoded picture to output safely, or to out for kStandardStream.
void WriteBytes(const std::string& output, std::string_view bytes, std::ostream& out);

// The bytes as characters.
std::string_view View(const std::vector<std::uint8_t>& bytes);

// The formats that hold 16 bits per sample; the others get the picture reduced to 8.
bool Holds16Bits(formats::TFileFormat format);

}  // namespace detint::cli
