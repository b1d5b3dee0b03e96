// The default colour tables of new palette pictures.
#include "picture/pixel_codec.h"

namespace detint::pixel {

// Appends entries in index order until all 2^bits indices are filled (2, 16 or 256); any other
// depth gets an empty table.
std::vector<TColor> DefaultColourTable(int bitsPerPixel) {
  std::vector<TColor> table;
  if (bitsPerPixel == 1) {
    table = {MakeColor(0, 0, 0), MakeColor(255, 255, 255)};
  } else if (bitsPerPixel == 4) {
    static constexpr int kVga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                        {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                        {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                        {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (const auto& c : kVga) table.push_back(MakeColor(c[0], c[1], c[2]));
  } else if (bitsPerPixel == 8) {
    // Blue runs fastest, so a cube colour has index 36r + 6g + b, from 0 to 215.
    for (int r = 0; r < 6; ++r) {
      for (int g = 0; g < 6; ++g) {
        for (int b = 0; b < 6; ++b) table.push_back(MakeColor(r * 51, g * 51, b * 51));
      }
    }
    for (int k = 0; k < 40; ++k) {
      // Adding 19 rounds k * 255 / 39 to nearest: k = 1 gives 274 / 39 = 7, and k = 39 gives 255.
      const int v = (k * 255 + 19) / 39;
      table.push_back(MakeColor(v, v, v));
    }
  }
  return table;
}

}  // namespace detint::pixel
