// Picture files: read into memory, written from it, and corrected from file to file exactly as
// detint-cli corrects them.
#pragma once

#include <array>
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

// A roll (detint-cli --roll) spread over processes or machines: each file's first pass
// (EstimateFile), the pool of them all (PoolRoll), and each file's second pass (CorrectFileInRoll),
// giving what detint-cli --roll gives for the same files and options.

// A cast in linear light: the transparency as a share (T / 100) and the light of the colour's red,
// green and blue as shares of each channel's full light.
struct DETINT_API RollCast {
  double transparency = 1;
  std::array<double, 3> colour{};
};

// What a roll's first pass keeps of a file: its cast, or why it gave none.
struct DETINT_API RollEstimate {
  Removal kind = Removal::Additive;
  bool estimated = false;
  double transparency = 1;  // the cast, where estimated
  std::array<double, 3> colour{};
  std::string error;  // "file: reason", where not estimated
  std::vector<std::string> warnings;
};

// The first pass of a roll for the file src, to be corrected into dst later: its points and
// estimate as "detint-cli additive|multiplicative --roll [options]" finds them, nothing written.
// Throws Error for options detint-cli refuses; a file that fails is a RollEstimate not estimated.
DETINT_API RollEstimate EstimateFile(Removal kind, const std::string& src, const std::string& dst,
                                     const std::vector<FileOption>& options = {});

// The roll pooled from every file's cast in the roll's order (none for a file not estimated): the
// pool (none when no file was estimated), each file's distance from it (0 for none) and flag, the
// spread of each figure, each file's figures (what its cast makes of white and of black), and the
// warnings about the roll as a whole.
struct DETINT_API RollPool {
  std::optional<RollCast> cast;
  std::vector<double> distance;
  std::vector<bool> flagged;
  std::array<double, 6> spread{};
  std::vector<std::array<double, 6>> figures;
  std::vector<std::string> warnings;
};

// Throws std::invalid_argument for a cast that is not made of finite numbers.
DETINT_API RollPool PoolRoll(Removal kind, const std::vector<std::optional<RollCast>>& casts);

// What flagged files get in the second pass, as --roll-flagged pool|own|skip.
enum class RollFlagged { Pool, Own, Skip };

// A file's place in a pooled roll: the pool, the file's distance and flag, what flagged files get.
struct DETINT_API RollPlace {
  RollCast pool;
  double distance = 0;
  bool flagged = false;
  RollFlagged flaggedGet = RollFlagged::Pool;
};

// What correcting a file of a roll gave: detint-cli's --json record of it with its roll fields,
// its warnings, whether it was written (a flagged file skipped is not), and the pool in the file's
// light as its second pass used it (16-bit points, transparency and colour on the file's scale;
// none where the pool gives no estimate there), with that light's model and the file's depth.
struct DETINT_API RollFileReport {
  std::string json;
  std::vector<std::string> warnings;
  bool written = false;
  bool poolInLight = false;
  std::array<int, 3> poolWhite{}, poolBlack{}, poolColour{};
  std::int64_t poolTransparency = 0;
  std::string model;
  int depth = 8;
};

// The second pass of a roll for src: its first pass made again here, then src corrected into dst
// with the pool (or its own estimate, or nothing, for a flagged file as place says), byte for byte
// as detint-cli --roll does. Throws Error as CorrectFile does, std::invalid_argument for a pool or a
// distance that is not finite.
DETINT_API RollFileReport CorrectFileInRoll(Removal kind, const std::string& src, const std::string& dst,
                                            const std::vector<FileOption>& options, const RollPlace& place);

}  // namespace detint::lib
