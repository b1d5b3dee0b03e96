// Reduction of a picture for drawing by averaging boxes of pixels, one pass over its rows.
#include "picture/reduce.h"

#include <algorithm>
#include <vector>

#include "picture/row_bands.h"

namespace detint {

namespace {

// Where each of n parts of a length of size begins, with the end as the last entry.
std::vector<int> Starts(int n, int size) {
  std::vector<int> starts(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) starts[static_cast<std::size_t>(k)] = static_cast<int>(std::int64_t{k} * size / n);
  return starts;
}

}  // namespace

void ReduceToArgb32(const TBitmap& picture, int width, int height, std::uint32_t* out) {
  const int w = picture.Width();
  const int h = picture.Height();
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
  width = std::min(width, w);
  height = std::min(height, h);
  const std::vector<int> columns = Starts(width, w);
  const std::vector<int> rows = Starts(height, h);
  const bool direct = picture.BitsPerPixel() == 24;
  // Bands of drawn rows share out the picture's rows; each band keeps its own sums.
  ForRowBands(
      height, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) / static_cast<std::size_t>(height),
      [&](int firstRow, int lastRow) {
        // Per drawn column the sums of red, green and blue over its box; one row's part of a box
        // (at most w levels of 255) fits the 32-bit sums of the inner loop.
        std::vector<std::uint64_t> sums(3 * static_cast<std::size_t>(width));

        for (int y = firstRow; y < lastRow; ++y) {
          std::uint32_t* drawn = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
          std::fill(sums.begin(), sums.end(), 0);
          for (int j = rows[static_cast<std::size_t>(y)]; j < rows[static_cast<std::size_t>(y) + 1]; ++j) {
            if (direct) {
              const std::uint8_t* row =
                  picture.Bits() + picture.Stride() * static_cast<std::size_t>(picture.TopDown() ? j : h - 1 - j);
              for (int x = 0; x < width; ++x) {
                std::uint32_t b = 0, g = 0, r = 0;
                const std::uint8_t* p = row + 3 * static_cast<std::size_t>(columns[static_cast<std::size_t>(x)]);
                const std::uint8_t* end = row + 3 * static_cast<std::size_t>(columns[static_cast<std::size_t>(x) + 1]);
                for (; p < end; p += 3) {
                  b += p[0];
                  g += p[1];
                  r += p[2];
                }
                std::uint64_t* s = &sums[3 * static_cast<std::size_t>(x)];
                s[0] += r;
                s[1] += g;
                s[2] += b;
              }
            } else {
              for (int x = 0; x < width; ++x) {
                std::uint64_t* s = &sums[3 * static_cast<std::size_t>(x)];
                for (int i = columns[static_cast<std::size_t>(x)]; i < columns[static_cast<std::size_t>(x) + 1]; ++i) {
                  const TColor c = picture.Pixel(i, j);
                  s[0] += static_cast<std::uint64_t>(RedOf(c));
                  s[1] += static_cast<std::uint64_t>(GreenOf(c));
                  s[2] += static_cast<std::uint64_t>(BlueOf(c));
                }
              }
            }
          }
          const std::uint64_t boxRows =
              static_cast<std::uint64_t>(rows[static_cast<std::size_t>(y) + 1] - rows[static_cast<std::size_t>(y)]);
          for (int x = 0; x < width; ++x) {
            const std::uint64_t n = boxRows * static_cast<std::uint64_t>(columns[static_cast<std::size_t>(x) + 1] -
                                                                         columns[static_cast<std::size_t>(x)]);
            const std::uint64_t* s = &sums[3 * static_cast<std::size_t>(x)];
            const auto mean = [n](std::uint64_t sum) { return static_cast<std::uint32_t>((sum + n / 2) / n); };
            drawn[x] = 0xFF000000u | (mean(s[0]) << 16) | (mean(s[1]) << 8) | mean(s[2]);
          }
        }
      });
}

}  // namespace detint
