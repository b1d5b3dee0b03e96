// The texts the window's fields hold at start-up, which the command line takes as its defaults.
#pragma once

#include <array>
#include <string_view>

namespace detint {

// The measured display the window starts with: gamma and luminance of level 255, red, green, blue.
inline constexpr std::array<std::string_view, 3> kDefaultGammaTexts = {"2.02334", "2.126775", "1.970057"};
inline constexpr std::array<std::string_view, 3> kDefaultMaxTexts = {"61.3", "147.26", "11.52"};

// The white and black point fields of both columns: every channel 255, every channel 0.
inline constexpr std::string_view kDefaultWhiteText = "255";
inline constexpr std::string_view kDefaultBlackText = "0";

}  // namespace detint
