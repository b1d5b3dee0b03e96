// A 16-bit removal written into storage made ready for it: the same samples as in fresh storage.
#include "formats/sample_removal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace detint::formats {
namespace {

constexpr int kWidth = 7;  // odd, so that a stride fault shows
constexpr int kHeight = 3;

// A table that treats each channel differently, so that a channel swap shows.
TSampleTable16 Skewed() {
  TSampleTable16 table;
  for (int c = 0; c < 3; ++c) {
    for (int s = 0; s < TSampleTable16::kSamples; ++s)
      table.map[c][s] = static_cast<std::uint16_t>(s * (c + 3) + 1009 * c);
  }
  return table;
}

TSampleRaster Varied(int bands) {
  std::vector<std::uint16_t> samples;
  for (int k = 0; k < kWidth * kHeight * bands; ++k) samples.push_back(static_cast<std::uint16_t>(k * 7919 + 13));
  return TSampleRaster::FromSamples16(kWidth, kHeight, bands, std::move(samples));
}

// The RGB(A) samples the table makes of a picture's samples, pixel by pixel.
std::vector<std::uint16_t> Expected(const TSampleRaster& image, const TSampleTable16& table) {
  const std::vector<std::uint16_t>& s = image.Samples16();
  const int bands = image.Bands();
  std::vector<std::uint16_t> out;
  for (std::size_t p = 0; p < s.size(); p += bands) {
    for (int c = 0; c < 3; ++c) out.push_back(table.map[c][s[p + (image.Grey() ? 0 : c)]]);
    if (image.HasAlpha()) out.push_back(s[p + bands - 1]);
  }
  return out;
}

TEST(RemovalIntoReadyStorage, GivesTheSamplesOfFreshStorage) {
  const TSampleTable16 table = Skewed();
  for (int bands : {1, 2, 3, 4}) {
    SCOPED_TRACE(std::to_string(bands) + " bands");
    const TSampleRaster source = Varied(bands);  // kept here, so that no removal works in place
    const std::vector<std::uint16_t> expected = Expected(source, table);
    ASSERT_EQ(RemovalSampleCount(source), expected.size());
    EXPECT_TRUE(RemoveThroughTable(source, table).Samples16() == expected);

    std::vector<std::uint16_t> ready = ReadySamples16(expected.size());
    const std::uint16_t* storage = ready.data();
    const TSampleRaster result = RemoveThroughTable(source, table, std::move(ready));
    EXPECT_TRUE(result.Samples16() == expected);
    EXPECT_EQ(result.Samples16().data(), storage);
    EXPECT_EQ(result.Bands(), bands == 2 || bands == 4 ? 4 : 3);

    // Storage of another size is not taken.
    std::vector<std::uint16_t> wrong(expected.size() + 1, 7);
    EXPECT_TRUE(RemoveThroughTable(source, table, std::move(wrong)).Samples16() == expected);
    EXPECT_EQ(wrong.size(), expected.size() + 1);
  }
}

// A picture given up is still corrected where its samples lie; the ready storage stays unused.
TEST(RemovalIntoReadyStorage, APictureGivenUpIsCorrectedInPlace) {
  const TSampleTable16 table = Skewed();
  TSampleRaster source = Varied(3);
  const std::vector<std::uint16_t> expected = Expected(source, table);
  const std::uint16_t* own = source.Samples16().data();
  std::vector<std::uint16_t> ready = ReadySamples16(expected.size());
  const TSampleRaster result = RemoveThroughTable(std::move(source), table, std::move(ready));
  EXPECT_TRUE(result.Samples16() == expected);
  EXPECT_EQ(result.Samples16().data(), own);
  EXPECT_EQ(ready.size(), expected.size());
}

}  // namespace
}  // namespace detint::formats
