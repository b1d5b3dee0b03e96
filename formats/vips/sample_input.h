// Pictures of samples behind the picture reader: PNG, JPEG, TIFF, WebP and GIF, read whole
// through libvips and, all but GIF, in passes.
#pragma once

#include <memory>

#include "formats/file_format.h"
#include "formats/picture_reader.h"
#include "formats/probe.h"

namespace detint::formats {

// The reader of a file or stream the probe looked at and found to be of format (not BMP).
std::unique_ptr<TPictureReader> OpenSampleInput(const TProbe& probe, TReadFormat format);

}  // namespace detint::formats
