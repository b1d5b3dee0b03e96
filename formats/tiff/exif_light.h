// The EXIF marking of a picture's light as DCF defines it: ColorSpace 65535 (uncalibrated) with the
// interoperability index "R03" marks a picture in Adobe RGB (1998).
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/light_marks.h"

namespace detint::formats {

// Reads the EXIF block (with or without its "Exif\0\0" start, as libvips holds it) into marks:
// exifAdobeRgb when it marks Adobe RGB, a fault when its directories cannot be read as far as
// that marking. Never throws.
void ReadExifLight(const std::uint8_t* data, std::size_t size, TLightMarks& marks);

}  // namespace detint::formats
