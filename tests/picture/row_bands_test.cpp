// Tests of the row bands that share a large picture's rows between threads, of the scans that
// use them on pictures large enough to be shared out, and of storage made ready ahead of a write.
#include "picture/row_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

#include "picture/bitmap.h"
#include "picture/reduce.h"

namespace detint {
namespace {

TEST(ForRowBands, EveryRowOnceWhateverTheSize) {
  struct Case {
    const char* name;
    int rows;
    std::size_t pixelsPerRow;
  };
  const Case cases[] = {
      {"no rows", 0, 5000},
      {"small: one band", 10, 100},
      {"one row of a large picture", 1, kBandPixels * 2},
      {"large", 1001, kBandPixels / 1000},
      {"just at the threshold", 1024, kBandPixels / 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::atomic<int>> visits(static_cast<std::size_t>(c.rows));
    ForRowBands(c.rows, c.pixelsPerRow, [&](int first, int last) {
      ASSERT_LE(0, first);
      ASSERT_LE(first, last);
      ASSERT_LE(last, c.rows);
      for (int j = first; j < last; ++j) ++visits[static_cast<std::size_t>(j)];
    });
    for (const auto& v : visits) EXPECT_EQ(v.load(), 1);
  }
}

// A band's failure reaches the caller, and only once every band has ended.
TEST(ForRowBands, ABandsErrorIsRethrownAfterAllBandsEnd) {
  std::atomic<int> rowsDone{0};
  const int rows = 4000;
  EXPECT_THROW(ForRowBands(rows, kBandPixels,
                           [&](int first, int last) {
                             for (int j = first; j < last; ++j) ++rowsDone;
                             if (last == rows) throw std::runtime_error("last band");
                           }),
               std::runtime_error);
  EXPECT_EQ(rowsDone.load(), rows);
}

// A picture whose scans are shared out gives pixel for pixel what the one-pixel accessors give.
TEST(ForRowBands, SharedScansMatchPixelByPixel) {
  std::mt19937 random(7);
  TLevelMap map;
  for (auto& channel : map.channel) {
    for (auto& level : channel) level = static_cast<std::uint8_t>(random());
  }
  for (int bitsPerPixel : {8, 24, 32}) {
    SCOPED_TRACE(bitsPerPixel);
    TBitmap source(1201, 1000, bitsPerPixel);
    std::uint8_t* bits = source.BitsToFill();
    for (std::size_t k = 0; k < source.PixelBytes(); ++k) bits[k] = static_cast<std::uint8_t>(random());
    // An 8-bit picture maps into its own colour table; only its conversion is checked here. The
    // destination starts as a copy sharing the source's storage, as the window's working picture
    // does: the map gives it storage of its own and leaves the source as it was.
    std::vector<std::uint8_t> sourceBytes(source.Bits(), source.Bits() + source.PixelBytes());
    TBitmap mapped = source;
    source.MapLevels(map, mapped, source.Width(), 0);
    ASSERT_TRUE(std::equal(sourceBytes.begin(), sourceBytes.end(), source.Bits()));
    ASSERT_NE(mapped.Bits(), source.Bits());
    // Row padding (24 bits: 1201 pixels of 3 bytes in rows of 3604) is zero in what was written.
    if (bitsPerPixel == 24) {
      for (int j = 0; j < mapped.Height(); ++j) ASSERT_EQ(mapped.Bits()[mapped.Stride() * j + 3603], 0) << j;
    }
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(source.Width()) * source.Height());
    source.ToArgb32(argb.data());
    for (int j = 0; j < source.Height(); j += 7) {
      for (int i = 0; i < source.Width(); ++i) {
        const TColor c = source.Pixel(i, j);
        if (bitsPerPixel != 8) {
          ASSERT_EQ(mapped.Pixel(i, j), map.Apply(c)) << i << ", " << j;
        }
        ASSERT_EQ(argb[static_cast<std::size_t>(j) * source.Width() + i] & 0xFFFFFF,
                  (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c))
            << i << ", " << j;
      }
    }
    // The reduction, shared out by drawn rows: each drawn pixel the rounded mean of its box.
    const int width = 300, height = 250;
    std::vector<std::uint32_t> reduced(static_cast<std::size_t>(width) * height);
    ReduceToArgb32(source, width, height, reduced.data());
    for (const int y : {0, 1, height / 2, height - 1}) {
      for (const int x : {0, width / 3, width - 1}) {
        const int i0 = x * source.Width() / width, i1 = (x + 1) * source.Width() / width;
        const int j0 = y * source.Height() / height, j1 = (y + 1) * source.Height() / height;
        std::uint64_t sum[3] = {0, 0, 0};
        for (int i = i0; i < i1; ++i) {
          for (int j = j0; j < j1; ++j) {
            const TColor c = source.Pixel(i, j);
            sum[0] += RedOf(c);
            sum[1] += GreenOf(c);
            sum[2] += BlueOf(c);
          }
        }
        const std::uint64_t n = static_cast<std::uint64_t>(i1 - i0) * static_cast<std::uint64_t>(j1 - j0);
        const std::uint32_t expected = static_cast<std::uint32_t>(((sum[0] + n / 2) / n) << 16 |
                                                                  ((sum[1] + n / 2) / n) << 8 | (sum[2] + n / 2) / n);
        EXPECT_EQ(reduced[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF, expected) << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace detint

namespace detint {
namespace {

// Storage made ahead is taken only by a picture that shares its own, and only when it is the
// same size and held by nothing else; the picture keeps its pixels and the other picture its own.
TEST(ReadyStorage, TakenOnlyWhereAWriteWouldCopy) {
  TBitmap picture(5, 3, 24);
  picture.SetPixel(4, 2, MakeColor(1, 2, 3));
  EXPECT_FALSE(picture.AdoptStorage(TBitmap::ReadyStorage(picture.PixelBytes())));  // not shared

  const TBitmap other = picture;
  ASSERT_TRUE(picture.SharesStorage());
  EXPECT_FALSE(picture.AdoptStorage(TBitmap::ReadyStorage(picture.PixelBytes() + 4)));
  TBitmap::TStorage held = TBitmap::ReadyStorage(picture.PixelBytes());
  const TBitmap::TStorage alsoHeld = held;
  EXPECT_FALSE(picture.AdoptStorage(std::move(held)));
  EXPECT_TRUE(picture.SharesStorage());

  // Kept for the next write, which copies the pixels into it: a write of one pixel.
  EXPECT_TRUE(picture.AdoptStorage(TBitmap::ReadyStorage(picture.PixelBytes())));
  picture.SetPixel(0, 0, MakeColor(9, 9, 9));
  EXPECT_FALSE(picture.SharesStorage());
  EXPECT_NE(picture.Bits(), other.Bits());
  for (int i = 0; i < picture.Width(); ++i) {
    for (int j = 0; j < picture.Height(); ++j) {
      if (i == 0 && j == 0) continue;
      EXPECT_EQ(picture.Pixel(i, j), other.Pixel(i, j)) << i << ", " << j;
    }
  }
  EXPECT_EQ(other.Pixel(0, 0), MakeColor(0, 0, 0));
  EXPECT_EQ(picture.Pixel(4, 2), MakeColor(1, 2, 3));

  // A write of every pixel takes it as it is: the map of every pixel of the other picture.
  TBitmap mapped = other;
  ASSERT_TRUE(mapped.AdoptStorage(TBitmap::ReadyStorage(mapped.PixelBytes())));
  TLevelMap map;
  for (auto& channel : map.channel) {
    for (int level = 0; level < 256; ++level) channel[static_cast<std::size_t>(level)] = std::uint8_t(255 - level);
  }
  other.MapLevels(map, mapped, other.Width(), 0);
  EXPECT_NE(mapped.Bits(), other.Bits());
  EXPECT_EQ(mapped.Pixel(4, 2), MakeColor(254, 253, 252));
  EXPECT_EQ(mapped.Pixel(0, 0), MakeColor(255, 255, 255));
  EXPECT_EQ(other.Pixel(4, 2), MakeColor(1, 2, 3));
}

// A new picture is made in storage made ahead only where that has its size and nothing else holds
// it; it has zero pixels either way.
TEST(ReadyStorage, ANewPictureIsMadeInStorageOfItsSize) {
  TBitmapFormat format;
  format.width = 5;
  format.height = 3;
  const std::size_t bytes = TBitmap(format).PixelBytes();
  TBitmap::TStorage wrong = TBitmap::ReadyStorage(bytes + 4);
  TBitmap::TStorage held = TBitmap::ReadyStorage(bytes);
  const TBitmap::TStorage alsoHeld = held;
  for (TBitmap::TStorage* storage : {&wrong, &held}) {
    const TBitmap picture(format, std::move(*storage));
    EXPECT_EQ(picture.PixelBytes(), bytes);
    EXPECT_EQ(picture.Pixel(4, 2), MakeColor(0, 0, 0));
    EXPECT_NE(*storage, nullptr);  // not taken
  }

  TBitmap::TStorage ready = TBitmap::ReadyStorage(bytes);
  TBitmap picture(format, std::move(ready));
  EXPECT_EQ(ready, nullptr);
  EXPECT_EQ(picture.Pixel(4, 2), MakeColor(0, 0, 0));
  picture.BitsToFill()[0] = 7;
  EXPECT_EQ(picture.Pixel(0, 2), MakeColor(0, 0, 7));
}

}  // namespace
}  // namespace detint
