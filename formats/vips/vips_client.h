// The program's side of the libvips module, which reads and writes every format but BMP: the module
// loaded on first use, and the calls into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/file_format.h"
#include "formats/read_limits.h"
#include "formats/sample_raster.h"

namespace detint::formats {

struct TVipsModule;

// True when the program was built with libvips, so that formats other than BMP can be read and
// written.
bool BuiltWithLibvips();

// Loads the libvips module and starts libvips, once per process; a no-op without libvips. Every
// call here that needs the module loads it first, so that a run on BMP files alone never loads it
// or libvips. Throws EFormatError when the module cannot be loaded or libvips cannot start.
void StartVipsModule();

// How many threads libvips gives one picture; 0 for its own choice (one per processor). When
// several pictures are corrected at once, each gets one thread, so the pictures share the
// processors instead of each picture's threads competing for them.
void SetThreadsPerPicture(int threads);

// The limits of every later read through libvips; the defaults until set.
void SetReadLimits(const TReadLimits& limits);

// The regular file open as fd read whole, by the loader of format (not BMP), as its first bytes
// showed; the descriptor stays the caller's. Throws EFormatError with libvips' reason for a file
// that is not a picture it reads, is damaged or ends early, or holds samples or colours other than
// 8- or 16-bit grey or RGB (CMYK, floating point).
TSampleRaster ReadSampleRaster(int fd, TReadFormat format);
// The same for the bytes of a file, by the format their first bytes show.
TSampleRaster ReadSampleRasterBytes(const std::vector<std::uint8_t>& bytes);
// The same for the file at path, as the probe finds it; a BMP file is refused, its reader being our
// own.
TSampleRaster ReadSampleRasterFile(const std::string& path);

// The bytes of a file of picture in format (not BMP), with the metadata. quality is JPEG's
// (1..100); PNG, TIFF and WebP are written lossless. Throws EFormatError when libvips cannot write
// it.
std::vector<std::uint8_t> EncodeSampleRaster(const TSampleRaster& picture, TFileFormat format, int quality);

// The module's table, for the program's handles on what the module holds (TFilePasses). Throws
// EFormatError, saying why, when the module cannot be had.
const TVipsModule& VipsModule();

}  // namespace detint::formats
