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
#include "formats/bmp_bridge.h"
#include "formats/errors.h"
#include "formats/file_format.h"
#include "formats/image.h"
#include "formats/probe.h"
#include "formats/read_limits.h"
#include "picture/bmp_reader.h"
#include "picture/picture.h"

namespace detint::cli {

using formats::FormatName;
using formats::Holds16Bits;
using formats::ImageOf;
using formats::PictureOf;

// A picture as read: a BMP file by our own reader, anything else through libvips.
struct TLoaded {
  std::optional<TPicture> bmp;
  std::optional<formats::TSampleImage> image;
  std::optional<formats::TFileFormat> format;  // by the content; none for a format detint does not write
  const TRaster& Raster() const {
    if (bmp) return *bmp;
    return *image;
  }
};

// The one look at IN: kStandardStream is the standard input; anything else is the file of that
// name. Throws as formats::TProbe::Of.
formats::TProbe ProbeInput(const std::string& input);

// Reads the picture the probe looked at: a BMP picture by our own reader, any other through the
// formats library. A stream was read whole by the probe. Throws formats::EFormatError for an
// empty input, or one of no format detint reads. A BMP picture of more pixels than limits allow
// fails before its pixels are read; the other formats are checked by the formats library, with
// the limits given to formats::SetReadLimits.
TLoaded LoadInput(const formats::TProbe& probe, TReadNotes& notes, const formats::TReadLimits& limits);

// The format the corrected picture is written in: --format, else OUT's extension, else the
// input's own (inputFormat), else PNG.
formats::TFileFormat OutputFormat(const TSettings& settings, const std::string& output,
                                  std::optional<formats::TFileFormat> inputFormat);

// Writes a whole encoded picture to output safely, or to out for kStandardStream.
void WriteBytes(const std::string& output, std::string_view bytes, std::ostream& out);

// The bytes as characters.
std::string_view View(const std::vector<std::uint8_t>& bytes);

}  // namespace detint::cli
