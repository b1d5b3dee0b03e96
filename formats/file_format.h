// The picture formats detint reads and writes: their names, their extensions, and the format a
// file's first bytes show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/errors.h"

namespace detint::formats {

// The formats a picture can be written in. BMP goes through our own reader and writer.
enum class TFileFormat { Bmp, Png, Jpeg, Tiff, Webp };

// The format a name's extension asks for, in any case (.bmp .png .jpg .jpeg .tif .tiff .webp);
// nullopt for a name without an extension. Throws EFormatError for an extension of none of them.
std::optional<TFileFormat> FormatOfName(const std::string& name);

// The format a file's first bytes show: BMP, PNG, JPEG, TIFF (BigTIFF too) or WebP, by the
// signature each format's files start with (WebP needs 12 bytes, the others fewer); nullopt for
// any other start, which may still be a picture libvips reads.
std::optional<TFileFormat> FormatOfContent(const std::uint8_t* bytes, std::size_t size);

// The formats detint reads: those it writes, and GIF, which it reads only.
enum class TReadFormat { Bmp, Png, Jpeg, Tiff, Webp, Gif };

// Why a file of no bytes is no picture, in the words every door uses.
inline constexpr const char* kEmptyFileReason = "empty file: no picture in it";

// How many first bytes ReadFormatOf needs to name what a file holds.
inline constexpr std::size_t kProbeBytes = 256;

// The format a file's first bytes (up to kProbeBytes of them) show among those detint reads.
// Throws EFormatError "empty file: no picture in it" for no bytes, and "not a picture format
// detint reads: ..." for any other start, naming what it looks like (PDF, SVG, PSD, ...) or
// saying the content is unknown: no other decoder is ever asked to make sense of it.
TReadFormat ReadFormatOf(const std::uint8_t* bytes, std::size_t size);

// The format for a --format value, with or without its dot ("png", ".JPG"); nullopt when unknown.
std::optional<TFileFormat> ParseFormat(const std::string& text);

// The extension written for a format, without the dot: "bmp", "png", "jpg", "tif", "webp".
const char* ExtensionOf(TFileFormat format);

// The format's name as users know it: "BMP", "PNG", "JPEG", "TIFF", "WebP".
const char* FormatName(TFileFormat format);

// The formats that hold 16 bits per sample (PNG, TIFF); the others get the picture reduced to 8.
bool Holds16Bits(TFileFormat format);

// The formats that hold an alpha channel: all but BMP and JPEG.
bool HoldsAlpha(TFileFormat format);

// The lossy formats, where --quality applies: JPEG only (WebP is written lossless).
inline bool IsLossy(TFileFormat format) { return format == TFileFormat::Jpeg; }

}  // namespace detint::formats
