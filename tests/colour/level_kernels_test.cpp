// The BMP row loops (the table mapping and the level bounds) against plain per-byte loops, for
// lengths around the vector block sizes.
#include "colour/level_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "colour/table_rows.h"
#include "colour_checks.h"
#include "pixels.h"

namespace detint {
namespace {

TEST(LevelKernels, MatchPlainLoops) {
  std::mt19937 random(7);
  TLevelMap map;
  for (auto& table : map.channel) {
    for (auto& entry : table) entry = static_cast<std::uint8_t>(random());
  }
  // Lengths in pixels: empty, short rows, and around the 64- and 16-pixel vector steps.
  const std::size_t lengths[] = {0, 1, 15, 16, 17, 255, 256, 257, 319, 320, 1000, 4099};
  for (std::size_t n : lengths) {
    SCOPED_TRACE(::testing::Message() << n << " pixels");
    for (int stride : {3, 4}) {
      SCOPED_TRACE(::testing::Message() << "stride " << stride);
      std::vector<std::uint8_t> src(n * stride);
      for (auto& byte : src) byte = static_cast<std::uint8_t>(random());
      // One byte more than the row, to catch a write past its end.
      std::vector<std::uint8_t> dst(n * stride + 1, 0xAB), expected(n * stride + 1, 0xAB);
      TPoints bounds, expectedBounds;
      for (std::size_t k = 0; k < n; ++k) {
        const std::uint8_t* s = &src[k * stride];
        expected[k * stride] = map.channel[2][s[0]];
        expected[k * stride + 1] = map.channel[1][s[1]];
        expected[k * stride + 2] = map.channel[0][s[2]];
        if (stride == 4) expected[k * stride + 3] = 0x5A;
        expectedBounds.BB = std::max<int>(expectedBounds.BB, s[0]);
        expectedBounds.BG = std::max<int>(expectedBounds.BG, s[1]);
        expectedBounds.BR = std::max<int>(expectedBounds.BR, s[2]);
        expectedBounds.DB = std::min<int>(expectedBounds.DB, s[0]);
        expectedBounds.DG = std::min<int>(expectedBounds.DG, s[1]);
        expectedBounds.DR = std::min<int>(expectedBounds.DR, s[2]);
      }
      MapTableRow(RowMapsOf(map), TRowLayout{TChannelOrder::Bgr, false, stride == 4, TFourth::Set, 0x5A}, src.data(),
                  dst.data(), n);
      if (stride == 3) {
        AccumulateBounds<3>(src.data(), n, bounds);
      } else {
        AccumulateBounds<4>(src.data(), n, bounds);
      }
      EXPECT_EQ(dst, expected);
      EXPECT_EQ(bounds, expectedBounds);
    }
  }
}

}  // namespace
}  // namespace detint
