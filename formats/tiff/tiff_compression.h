// The compression a TIFF file's first picture is stored with, so that a corrected TIFF can be
// written the way its original was (libvips reads the pictures but does not report it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/tiff/tiff_directory.h"

namespace detint::formats {

// The Compression tag (259) of the first directory of a classic or BigTIFF file, in either byte
// order: 1 none, 5 LZW, 7 JPEG, 8 deflate, 32773 PackBits, 50000 Zstandard, ... A directory without
// the tag means 1, as in TIFF itself. nullopt for bytes that are not a TIFF file or a directory that
// cannot be read.
std::optional<int> TiffCompressionTag(const TReadAt& read);
std::optional<int> TiffCompressionTag(const std::string& path);
std::optional<int> TiffCompressionTag(const std::vector<std::uint8_t>& bytes);

}  // namespace detint::formats
