// Presets: the points, model and display parameters of one estimate, kept in a small text file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"

namespace detint::cli {

// The first line of every preset file; a file without it is never replaced by a preset.
inline const std::string kPresetFirstLine =
    "# detint preset: the estimate's transfer model, display parameters and points";

// The most bytes a preset file may have: a preset holds a handful of short lines.
constexpr long kMaxPresetBytes = 64 * 1024;

// One value of a preset with where it stands, "FILE:LINE", for the messages about it.
template <typename T>
struct TPresetValue {
  T value;
  std::string where;
};

struct TPreset {
  std::optional<TPresetValue<std::string>> model;                 // "auto", "profile", "srgb" or "gamma"
  std::optional<TPresetValue<TTriple>> gamma, max, white, black;  // texts as the fields hold them
  // The scale of white and black: 16 when they are samples 0..65535 of a 16-bit picture, 8 (or
  // absent, as in presets written before 16-bit pictures) when they are levels 0..255.
  std::optional<TPresetValue<int>> depth;
  // How the points were detected: "robust"; absent (or "extremes") for each channel's extremes.
  std::optional<TPresetValue<std::string>> detect;
  // After a fit: its points as relative light (1 the channel's full light), unrounded, and the
  // patches it was fitted to, typed ("patch" lines) or a chart's reference and place.
  std::optional<TPresetValue<TTriple>> fitWhite, fitBlack;
  std::vector<TPresetValue<std::string>> patches;
  std::optional<TPresetValue<std::string>> chart, chartAt;
};

// Reads a preset: a regular file of at most kMaxPresetBytes, UTF-8 with or without a byte order
// mark. Anything else, or a malformed line, throws EUsage naming the file (and the line).
TPreset LoadPreset(const std::string& path);

// The preset's text; values are the texts given, triples separated by commas.
std::string PresetText(const TPreset& preset);

// Whether the regular file at path starts with kPresetFirstLine (after a byte order mark).
bool IsPresetFile(const std::string& path);

// Writes the preset as pictures are saved: a failure or a signal leaves any earlier preset as it
// was and no file behind. Throws the save's EFCreateError or EWriteError.
void SavePreset(const TPreset& preset, const std::string& path);

}  // namespace detint::cli
