// How a corrected picture's file says which light it was corrected in, where the metadata it
// carries from its own file would not say so (a PNG's light chunks into another format, a grey
// profile on an RGB result).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace detint::formats {

struct TWrittenLight {
  std::optional<std::vector<std::uint8_t>> icc;  // the ICC profile written, in place of the file's own
  std::vector<std::uint8_t> pngChunks;           // whole chunks (sRGB, gAMA, cHRM) after a PNG's IHDR
  bool grey = false;  // the colours came out equal: written as one grey channel, with the grey profile

  bool operator==(const TWrittenLight&) const = default;
};

}  // namespace detint::formats
