// The row kernels against plain per-byte loops, for lengths around the vector block sizes.
#include "picture/level_kernels.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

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
      if (stride == 3) {
        MapRow<3>(src.data(), dst.data(), n, map);
        AccumulateBounds<3>(src.data(), n, bounds);
      } else {
        MapRow<4>(src.data(), dst.data(), n, map, 0x5A);
        AccumulateBounds<4>(src.data(), n, bounds);
      }
      EXPECT_EQ(dst, expected);
      EXPECT_EQ(bounds, expectedBounds);
    }
  }
}

// A row mapping under test: src, dst, pixel count, table, fourth byte (Stride 4 only).
using TMapRowFn = std::function<void(const std::uint8_t*, std::uint8_t*, std::size_t, const TLevelMap&, std::uint8_t)>;

struct TMapRowCase {
  std::string name;
  int stride;
  TMapRowFn map;
  bool available = true;  // whether this processor can run it
};

std::vector<TMapRowCase> MapRowCases() {
  using namespace kernel_detail;
  auto forced = [](auto fn) {
    return [fn](const std::uint8_t* s, std::uint8_t* d, std::size_t n, const TLevelMap& m, std::uint8_t x) {
      ForcePortableKernels(true);
      fn(s, d, n, m, x);
      ForcePortableKernels(false);
    };
  };
  std::vector<TMapRowCase> cases = {
      {"MapRow 3", 3, [](auto s, auto d, auto n, auto& m, auto x) { MapRow<3>(s, d, n, m, x); }},
      {"MapRow 4", 4, [](auto s, auto d, auto n, auto& m, auto x) { MapRow<4>(s, d, n, m, x); }},
      {"forced portable MapRow 3", 3,
       forced([](auto s, auto d, auto n, auto& m, auto x) { MapRow<3>(s, d, n, m, x); })},
      {"forced portable MapRow 4", 4,
       forced([](auto s, auto d, auto n, auto& m, auto x) { MapRow<4>(s, d, n, m, x); })},
      {"word loop 3", 3, [](auto s, auto d, auto n, auto& m, auto x) { MapRowWords<3>(s, d, n, m, x); }},
      {"word loop 4", 4, [](auto s, auto d, auto n, auto& m, auto x) { MapRowWords<4>(s, d, n, m, x); }},
  };
#ifdef DETINT_KERNELS_AVX512
  cases.push_back(
      {"shuffle 3", 3, [](auto s, auto d, auto n, auto& m, auto) { MapRowAvx2(s, d, n, m); }, HasShuffleLookup()});
  cases.push_back({"64-byte lookup 3", 3,
                   [](auto s, auto d, auto n, auto& m, auto x) { MapRowAvx512<3>(s, d, n, m, x); }, HasByteLookup()});
  cases.push_back({"64-byte lookup 4", 4,
                   [](auto s, auto d, auto n, auto& m, auto x) { MapRowAvx512<4>(s, d, n, m, x); }, HasByteLookup()});
#endif
  return cases;
}

// Every loop, called directly or through MapRow with the wide lookups forced off, gives the bytes
// of the plain loop: every length up to a few vector steps, long rows with every remainder, and
// starts that are not aligned.
TEST(LevelKernels, EveryLoopMatchesThePlainLoop) {
  std::mt19937 random(11);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 70; ++n) lengths.push_back(n);
  for (std::size_t n : {95, 96, 97, 255, 256, 257, 287, 288, 289, 321, 1001, 4097}) lengths.push_back(n);
  for (const TMapRowCase& c : MapRowCases()) {
    SCOPED_TRACE(c.name);
    if (!c.available) continue;
    for (int trial = 0; trial < 2; ++trial) {
      TLevelMap map;
      for (auto& table : map.channel) {
        for (auto& entry : table) entry = static_cast<std::uint8_t>(random());
      }
      for (std::size_t n : lengths) {
        for (std::size_t offset : {0, 1, 5}) {
          SCOPED_TRACE(::testing::Message() << n << " pixels at offset " << offset);
          const std::size_t bytes = n * c.stride;
          std::vector<std::uint8_t> src(bytes + offset);
          for (auto& byte : src) byte = static_cast<std::uint8_t>(random());
          // Bytes before and after the row, to catch writes outside it.
          std::vector<std::uint8_t> dst(bytes + 2 * offset + 1, 0xAB), expected(dst);
          const std::uint8_t x = static_cast<std::uint8_t>(random());
          if (c.stride == 3) {
            kernel_detail::MapRowScalar<3>(src.data() + offset, expected.data() + offset, n, map, x);
          } else {
            kernel_detail::MapRowScalar<4>(src.data() + offset, expected.data() + offset, n, map, x);
          }
          c.map(src.data() + offset, dst.data() + offset, n, map, x);
          ASSERT_EQ(dst, expected);
        }
      }
    }
  }
  EXPECT_FALSE(PortableKernelsForced());
}

}  // namespace
}  // namespace detint
