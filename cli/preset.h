// Presets: the points, model and display parameters of one estimate, kept in a small text file.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace detint::cli {

struct TPreset {
  std::optional<std::string> model;  // "srgb" or "gamma"
  std::optional<std::array<std::string, 3>> gamma, max, white, black;  // texts as the fields hold them
};

// Reads a preset; a missing or malformed file throws EUsage naming the file and the line.
TPreset LoadPreset(const std::string& path);

// Writes a preset through a temporary file renamed over the target, so a failure leaves any
// earlier preset as it was. Throws detint::Exception on failure.
void SavePreset(const TPreset& preset, const std::string& path);

}  // namespace detint::cli
