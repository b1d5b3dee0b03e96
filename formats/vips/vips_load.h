// Opening pictures in the libvips module: each file's first bytes name the loader, which is then
// called by name; libvips never guesses a format, so no decoder detint does not choose is reached.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <vips/vips8>

#include "formats/file_format.h"
#include "formats/read_limits.h"
#include "formats/sample_raster.h"

namespace detint::formats {

// libvips' reason for the failure e, its first line; takes it from libvips' shared error text.
std::string Reason(const vips::VError& e);

// Refuses a picture detint does not read, naming why: only 8- and 16-bit grey and RGB, with or
// without alpha. Throws EFormatError.
void CheckReadable(const vips::VImage& image);

// Called once when libvips starts: marks the pictures of loaders that fail, for ThrowIfDamaged.
void WatchForDamage();

// Throws libvips' reason when the loading of `loaded` failed anywhere, reported or not.
void ThrowIfDamaged(const vips::VImage& loaded);

// The picture of the regular file open as fd, opened for reading a few rows at a time by the
// loader of format (not BMP), as its first bytes showed; only its header is read here. Throws
// EFormatError for a TIFF that would be misread, and vips::VError when the loader refuses the file.
// A WebP picture is checked against limits (its pixels, and the memory its decoder takes) from its
// own header first: libvips takes the memory of the whole frame as it opens one.
vips::VImage LoadDescriptor(int fd, TReadFormat format, const TReadLimits& limits);

// The same for the bytes of a file, by the format their first bytes show. Throws EFormatError
// "cannot read the picture: ..." for a start of no format detint reads (an empty file, a PDF).
vips::VImage LoadBytes(const std::vector<std::uint8_t>& bytes, const TReadLimits& limits);

// The bytes the loader of `loaded` holds of its own while it decodes, beside what it gives: 0 for
// the loaders that decode a few rows at a time (PNG, JPEG, TIFF); the whole frame and the
// decoder's working copy of it for WebP and GIF, whose libraries decode a frame at once.
std::uint64_t LoaderHeldBytes(const vips::VImage& loaded);

}  // namespace detint::formats
