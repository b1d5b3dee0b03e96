// The table row loop against the plain loop: every variant, 8 and 16 bits, both channel orders,
// strides 3 and 4 (the fourth sample copied or set), grey sources, odd lengths and tails, starts
// that are not aligned, and rows mapped in place.
#include "colour/table_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "colour/table_kernels.h"

namespace detint {
namespace {

// Lengths in pixels: every length up to a few vector steps, long rows with every remainder.
std::vector<std::size_t> Lengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 70; ++n) lengths.push_back(n);
  for (std::size_t n : {95, 96, 97, 255, 256, 257, 287, 288, 289, 321, 1001, 4097}) lengths.push_back(n);
  return lengths;
}

// A byte-row mapping under test: src, dst, pixel count, tables in the order of a pixel's bytes,
// fourth byte (Stride 4 only).
using TMapRowFn =
    std::function<void(const std::uint8_t*, std::uint8_t*, std::size_t, const TRowMaps<std::uint8_t>&, std::uint8_t)>;

struct TMapRowCase {
  std::string name;
  int stride;
  TFourth fourth;
  TMapRowFn map;
  bool available = true;  // whether this processor can run it
};

// The tables in byte order are given to MapTableRow as red, green, blue with the blue-first order.
TRowLayout Bgr(int stride, TFourth fourth, std::uint8_t x) {
  return TRowLayout{TChannelOrder::Bgr, false, stride == 4, fourth, x};
}

std::vector<TMapRowCase> MapRowCases() {
  const auto through = [](int stride, TFourth fourth, bool forced) -> TMapRowFn {
    return [=](const std::uint8_t* s, std::uint8_t* d, std::size_t n, const TRowMaps<std::uint8_t>& m, std::uint8_t x) {
      ForcePortableKernels(forced);
      MapTableRow({m[2], m[1], m[0]}, Bgr(stride, fourth, x), s, d, n);
      ForcePortableKernels(false);
    };
  };
  std::vector<TMapRowCase> cases = {
      {"MapTableRow 3", 3, TFourth::Copied, through(3, TFourth::Copied, false)},
      {"MapTableRow 4 set", 4, TFourth::Set, through(4, TFourth::Set, false)},
      {"MapTableRow 4 copied", 4, TFourth::Copied, through(4, TFourth::Copied, false)},
      {"forced portable MapTableRow 3", 3, TFourth::Copied, through(3, TFourth::Copied, true)},
      {"forced portable MapTableRow 4 set", 4, TFourth::Set, through(4, TFourth::Set, true)},
      {"forced portable MapTableRow 4 copied", 4, TFourth::Copied, through(4, TFourth::Copied, true)},
      {"word loop 3", 3, TFourth::Copied,
       [](auto s, auto d, auto n, auto& m, auto x) { MapSamples<3>(m, s, d, n, x); }},
      {"word loop 4", 4, TFourth::Set,
       [](auto s, auto d, auto n, auto& m, auto x) { MapSamples<4, TFourth::Set>(m, s, d, n, x); }},
  };
#ifdef DETINT_KERNELS_X86
  using namespace table_kernels;
  cases.push_back({"shuffle 3", 3, TFourth::Copied,
                   [](auto s, auto d, auto n, auto& m, auto) { MapBytesAvx2(m, s, d, n); }, HasShuffleLookup()});
  cases.push_back({"64-byte lookup 3", 3, TFourth::Copied,
                   [](auto s, auto d, auto n, auto& m, auto x) { MapBytesAvx512<3, TFourth::Copied>(m, s, d, n, x); },
                   HasByteLookup()});
  cases.push_back({"64-byte lookup 4 set", 4, TFourth::Set,
                   [](auto s, auto d, auto n, auto& m, auto x) { MapBytesAvx512<4, TFourth::Set>(m, s, d, n, x); },
                   HasByteLookup()});
  cases.push_back({"64-byte lookup 4 copied", 4, TFourth::Copied,
                   [](auto s, auto d, auto n, auto& m, auto x) { MapBytesAvx512<4, TFourth::Copied>(m, s, d, n, x); },
                   HasByteLookup()});
#endif
  return cases;
}

// Every loop, called directly or through MapTableRow with the wide lookups forced off, gives the
// bytes of the plain loop, into another buffer and in place; starts that are not aligned too.
TEST(TableRows, EveryByteLoopMatchesThePlainLoop) {
  std::mt19937 random(11);
  for (const TMapRowCase& c : MapRowCases()) {
    SCOPED_TRACE(c.name);
    if (!c.available) continue;
    for (int trial = 0; trial < 2; ++trial) {
      std::array<std::array<std::uint8_t, 256>, 3> tables;
      for (auto& table : tables) {
        for (auto& entry : table) entry = static_cast<std::uint8_t>(random());
      }
      const TRowMaps<std::uint8_t> maps = {tables[0].data(), tables[1].data(), tables[2].data()};
      for (std::size_t n : Lengths()) {
        for (std::size_t offset : {0, 1, 5}) {
          SCOPED_TRACE(::testing::Message() << n << " pixels at offset " << offset);
          const std::size_t bytes = n * c.stride;
          std::vector<std::uint8_t> src(bytes + offset);
          for (auto& byte : src) byte = static_cast<std::uint8_t>(random());
          // Bytes before and after the row, to catch writes outside it.
          std::vector<std::uint8_t> dst(bytes + 2 * offset + 1, 0xAB), expected(dst);
          const std::uint8_t x = static_cast<std::uint8_t>(random());
          if (c.stride == 3) {
            MapSamplesPlain<3>(maps, src.data() + offset, expected.data() + offset, n, x);
          } else if (c.fourth == TFourth::Set) {
            MapSamplesPlain<4, TFourth::Set>(maps, src.data() + offset, expected.data() + offset, n, x);
          } else {
            MapSamplesPlain<4, TFourth::Copied>(maps, src.data() + offset, expected.data() + offset, n, x);
          }
          c.map(src.data() + offset, dst.data() + offset, n, maps, x);
          ASSERT_EQ(dst, expected);
          // In place: the source row becomes the result.
          std::vector<std::uint8_t> inPlace(src);
          c.map(inPlace.data() + offset, inPlace.data() + offset, n, maps, x);
          ASSERT_TRUE(std::equal(inPlace.begin() + offset, inPlace.end(), expected.begin() + offset));
        }
      }
    }
  }
  EXPECT_FALSE(PortableKernelsForced());
}

// The expected samples of a layout, one pixel at a time.
template <class Sample>
std::vector<Sample> Expected(const TRowMaps<Sample>& rgb, const TRowLayout& layout, const std::vector<Sample>& src,
                             std::size_t n) {
  std::vector<Sample> out;
  const int step = layout.SourceStride();
  for (std::size_t k = 0; k < n; ++k) {
    const Sample* s = &src[k * step];
    Sample colour[3];
    for (int c = 0; c < 3; ++c) {
      const int channel = layout.order == TChannelOrder::Rgb ? c : 2 - c;  // which table sample c takes
      colour[c] = rgb[channel][s[layout.grey ? 0 : c]];
    }
    out.insert(out.end(), colour, colour + 3);
    if (layout.alpha) {
      out.push_back(layout.copied == TFourth::Copied ? s[step - 1] : static_cast<Sample>(layout.fourth));
    }
  }
  return out;
}

// Three tables of random entries, one for every sample value.
template <class Sample>
std::array<std::vector<Sample>, 3> RandomTables(std::mt19937& random) {
  std::array<std::vector<Sample>, 3> tables;
  for (auto& table : tables) {
    table.resize(std::size_t{1} << (8 * sizeof(Sample)));
    for (auto& entry : table) entry = static_cast<Sample>(random());
  }
  return tables;
}

// Every layout at 8 and 16 bits, through MapTableRow, into another buffer and (where the strides
// are equal) in place, with the wide lookups on and forced off.
template <class Sample>
void CheckLayouts(std::mt19937& random) {
  const std::array<std::vector<Sample>, 3> tables = RandomTables<Sample>(random);
  const TRowMaps<Sample> rgb = {tables[0].data(), tables[1].data(), tables[2].data()};
  for (bool forced : {false, true}) {
    ForcePortableKernels(forced);
    for (TChannelOrder order : {TChannelOrder::Rgb, TChannelOrder::Bgr}) {
      for (bool grey : {false, true}) {
        for (bool alpha : {false, true}) {
          for (TFourth fourth : {TFourth::Copied, TFourth::Set}) {
            const TRowLayout layout{order, grey, alpha, fourth, static_cast<std::uint16_t>(random())};
            for (std::size_t n : Lengths()) {
              SCOPED_TRACE(::testing::Message()
                           << sizeof(Sample) * 8 << " bits, order " << int(order) << ", grey " << grey << ", alpha "
                           << alpha << ", fourth " << int(fourth) << ", forced " << forced << ", " << n << " pixels");
              std::vector<Sample> src(n * layout.SourceStride());
              for (auto& s : src) s = static_cast<Sample>(random());
              const std::vector<Sample> expected = Expected(rgb, layout, src, n);
              std::vector<Sample> dst(n * layout.DestStride() + 1, 0x5A);
              MapTableRow(rgb, layout, src.data(), dst.data(), n);
              ASSERT_EQ(dst.back(), 0x5A);
              dst.pop_back();
              ASSERT_EQ(dst, expected);
              if (!grey) {
                MapTableRow(rgb, layout, src.data(), src.data(), n);
                ASSERT_EQ(src, expected);
              }
            }
          }
        }
      }
    }
  }
  ForcePortableKernels(false);
}

TEST(TableRows, EveryLayoutAt8And16BitsMatchesThePlainLoop) {
  std::mt19937 random(5);
  CheckLayouts<std::uint8_t>(random);
  CheckLayouts<std::uint16_t>(random);
}

// A picture's worth of pixels, split between the cores, gives the samples of the plain loop in
// every run, the last one shorter, into another buffer and in place.
template <class Sample>
void CheckSplit(std::mt19937& random) {
  const std::array<std::vector<Sample>, 3> tables = RandomTables<Sample>(random);
  const TRowMaps<Sample> rgb = {tables[0].data(), tables[1].data(), tables[2].data()};
  const std::size_t n = kSplitPixels + 7;
  for (const TRowLayout layout :
       {TRowLayout{TChannelOrder::Rgb, false, false}, TRowLayout{TChannelOrder::Rgb, true, true},
        TRowLayout{TChannelOrder::Bgr, false, true, TFourth::Set, 9}}) {
    SCOPED_TRACE(::testing::Message() << sizeof(Sample) * 8 << " bits, grey " << layout.grey << ", alpha "
                                      << layout.alpha);
    std::vector<Sample> src(n * layout.SourceStride());
    for (auto& s : src) s = static_cast<Sample>(random());
    const std::vector<Sample> expected = Expected(rgb, layout, src, n);
    std::vector<Sample> dst(n * layout.DestStride() + 1, 0x5A);
    MapTableRows(rgb, layout, src.data(), dst.data(), n);
    ASSERT_EQ(dst.back(), 0x5A);
    dst.pop_back();
    ASSERT_EQ(dst, expected);
    if (!layout.grey) {
      MapTableRows(rgb, layout, src.data(), src.data(), n);
      ASSERT_EQ(src, expected);
    }
  }
}

TEST(TableRows, APictureSplitBetweenTheCoresMatchesThePlainLoop) {
  std::mt19937 random(6);
  CheckSplit<std::uint8_t>(random);
  CheckSplit<std::uint16_t>(random);
}

}  // namespace
}  // namespace detint
