// BMP pictures behind the picture reader: our own reader, on the file the probe opened.
#pragma once

#include <memory>

#include "formats/picture_header.h"
#include "formats/picture_reader.h"
#include "formats/probe.h"

namespace detint::formats {

// The BMP picture's header from the first bytes of its file (size bytes of them): its size, as
// three 8-bit colour channels. A start too short for a header gives the empty picture.
TPictureHeader BmpHeaderOf(const std::uint8_t* bytes, std::size_t size);

// The reader of a BMP file or stream the probe looked at.
std::unique_ptr<TPictureReader> OpenBmpInput(const TProbe& probe);

}  // namespace detint::formats
