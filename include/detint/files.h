// Picture files: read into memory, written from it, and corrected from file to file exactly as
// detint-cli corrects them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "detint/export.h"
#include "detint/image.h"
#include "detint/removal.h"

namespace detint::lib {

// A picture read from a file: RGB or RGBA samples of 8 or 16 bits (a grey picture is read as RGB),
// and the ICC profile the file carries (empty for none).
struct DETINT_API Picture {
  std::size_t width = 0, height = 0;
  int channels = 3, bits = 8;
  std::vector<std::uint8_t> samples8;    // bits 8
  std::vector<std::uint16_t> samples16;  // bits 16
  std::vector<std::uint8_t> icc;

  ImageView View();
};

// Any file detint-cli reads: BMP, PNG, JPEG, TIFF, WebP, GIF (the first page or frame). Throws Error.
DETINT_API Picture ReadPicture(const std::string& path);

// Writes the pixels into path (replacing it safely), in the format of its extension (.bmp .png
// .jpg .jpeg .tif .tiff .webp); quality applies to JPEG. The file holds the pixels alone, with no
// metadata (CorrectFile keeps a file's metadata). Throws Error.
DETINT_API void WritePicture(const std::string& path, const ImageView& image, int quality = 95);

// One option of detint-cli by its long name without the dashes ("model", "white", "force"): a
// value, or none for a switch.
using FileOption = std::pair<std::string, std::optional<std::string>>;

// What correcting a file gave: detint-cli's --json record of it, and its warnings.
struct DETINT_API FileReport {
  std::string json;
  std::vector<std::string> warnings;
};

// Corrects the file src into dst as "detint-cli additive|multiplicative [options] src dst" does,
// byte for byte: the same options (but those of a whole run: out-dir, jobs, json, quiet and
// save-preset) with the same checks. Throws Error with detint-cli's message: for an option it
// refuses, the reason it gives; for a picture that fails, "file: reason" as it prints it.
DETINT_API FileReport CorrectFile(Removal kind, const std::string& src, const std::string& dst,
                                  const std::vector<FileOption>& options = {});

}  // namespace detint::lib
