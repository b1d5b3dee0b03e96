// Tests of the picture raster: pixel rules per format, copies, and the fast whole-picture scans.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "files.h"
#include "picture/bitmap.h"
#include "picture/errors.h"
#include "pixels.h"

namespace detint {
namespace {

using test::SamePixels;

TBitmapFormat Format(int width, int height, int bpp, std::vector<TColor> table = {}) {
  TBitmapFormat f;
  f.width = width;
  f.height = height;
  f.bitsPerPixel = bpp;
  f.colourTable = std::move(table);
  return f;
}

TBitmapFormat MaskedFormat(int width, int height, int bpp, TChannelMasks masks) {
  TBitmapFormat f = Format(width, height, bpp);
  f.bitFields = true;
  f.masks = masks;
  return f;
}

TEST(Picture, NewPictures) {
  const TBitmap empty;
  EXPECT_EQ(empty.Width(), 0);
  EXPECT_EQ(empty.Height(), 0);
  EXPECT_EQ(empty.BitsPerPixel(), 24);
  EXPECT_EQ(empty.PixelBytes(), 0u);
  EXPECT_EQ(empty.LevelBounds(), TPoints{});

  for (const auto& [bpp, entries] : {std::pair{1, 2u}, {4, 16u}, {8, 256u}, {16, 0u}, {24, 0u}}) {
    SCOPED_TRACE(bpp);
    const TBitmap p(3, 2, bpp);
    EXPECT_EQ(p.ColourTable().size(), entries);
    EXPECT_FALSE(p.TopDown());
    EXPECT_EQ(p.Stride() % 4, 0u);
    EXPECT_EQ(p.Pixel(2, 1), p.ColourTable().empty() ? 0 : p.ColourTable()[0]);
  }
  EXPECT_THROW(TBitmap(3, 2, 2), EInvalidGraphic);
  EXPECT_THROW(TBitmap(-1, 2, 24), EInvalidGraphic);
}

TEST(Picture, StorageBeyondTheLimitIsLackOfMemory) {
  // 3 bytes per pixel: 3 * 26000 * 27600 is just above 2^31 - 1.
  try {
    TBitmap(26000, 27600, 24);
    FAIL() << "no error";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.Message(), std::string("システム エラー。コード: 8。\n") + std::strerror(ENOMEM));
  }
}

// What a pixel written with one colour reads back as, per format.
TEST(Picture, PixelWritesStoreWhatTheFormatHolds) {
  const std::vector<TColor> nearTable = {MakeColor(0, 0, 0), MakeColor(10, 0, 0), MakeColor(0, 10, 0)};
  struct Case {
    const char* name;
    TBitmapFormat format;
    TColor written;
    TColor read;
  };
  const Case cases[] = {
      {"24 bits exact", Format(3, 2, 24), MakeColor(1, 2, 254), MakeColor(1, 2, 254)},
      {"32 bits exact", Format(3, 2, 32), MakeColor(1, 2, 254), MakeColor(1, 2, 254)},
      // round(c * 31 / 255) stored, round(v * 255 / 31) read: 128 -> 16 -> 132, 7 -> 1 -> 8.
      {"16 bits 5-5-5", Format(3, 2, 16), MakeColor(255, 128, 7), MakeColor(255, 132, 8)},
      // Green has 6 bits: 128 -> 32 -> 130.
      {"16 bits 5-6-5", MaskedFormat(3, 2, 16, {0xF800, 0x07E0, 0x001F}), MakeColor(255, 128, 7),
       MakeColor(255, 130, 8)},
      // 10-bit channels: 100 -> 401 -> 100.
      {"32 bits 10-10-10", MaskedFormat(3, 2, 32, {0x3FF00000, 0x000FFC00, 0x000003FF}), MakeColor(100, 0, 255),
       MakeColor(100, 0, 255)},
      {"32 bits one-bit red", MaskedFormat(3, 2, 32, {0x80000000, 0xFF00, 0xFF}), MakeColor(127, 5, 6),
       MakeColor(0, 5, 6)},
      {"palette, nearest", Format(3, 2, 8, nearTable), MakeColor(6, 5, 0), MakeColor(10, 0, 0)},
      // (5, 5, 0) is 50 from each of the three entries: the lowest index wins.
      {"palette, tie", Format(3, 2, 8, nearTable), MakeColor(5, 5, 0), MakeColor(0, 0, 0)},
      // Entry 2 is the nearest, but one bit per pixel cannot hold index 2.
      {"palette, index the format cannot hold", Format(3, 2, 1, nearTable), MakeColor(0, 9, 0), MakeColor(0, 0, 0)},
      {"4-bit palette", Format(3, 2, 4, nearTable), MakeColor(0, 9, 0), MakeColor(0, 10, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap p(c.format);
    p.SetPixel(1, 1, c.written);
    EXPECT_EQ(p.Pixel(1, 1), c.read);
    EXPECT_EQ(p.Pixel(0, 1), p.Pixel(2, 0)) << "a neighbour changed";
    EXPECT_EQ(p.Pixel(0, 1), p.Pixel(0, 0));
  }
}

TEST(Picture, BitsOutsideTheMasksAreClearedByAWrite) {
  TBitmap p(MaskedFormat(1, 1, 32, {0x3FF00000, 0x000FFC00, 0x000003FF}));
  std::memset(p.BitsToFill(), 0xFF, 4);
  EXPECT_EQ(p.Pixel(0, 0), MakeColor(255, 255, 255));
  p.SetPixel(0, 0, MakeColor(255, 255, 255));
  EXPECT_EQ(p.Bits()[3], 0x3F);

  TBitmap standard(1, 1, 32);
  std::memset(standard.BitsToFill(), 0xFF, 4);
  standard.SetPixel(0, 0, MakeColor(1, 2, 3));
  EXPECT_EQ(standard.Bits()[3], 0);
}

TEST(Picture, IndexBeyondTheTableReadsBlack) {
  TBitmap p(Format(2, 1, 8, {MakeColor(9, 9, 9)}));
  p.BitsToFill()[1] = 5;
  EXPECT_EQ(p.Pixel(0, 0), MakeColor(9, 9, 9));
  EXPECT_EQ(p.Pixel(1, 0), 0u);
}

TEST(Picture, RowOrderIsHiddenFromPixelAccess) {
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown);
    TBitmapFormat f = Format(5, 7, 24);
    f.topDown = topDown;
    TBitmap p(f);
    test::PaintF(p, MakeColor(255, 0, 0), MakeColor(0, 0, 255));
    // Stored row k is row k from the top only for a top-down picture.
    for (int k = 0; k < 7; ++k) {
      const int j = topDown ? k : 6 - k;
      for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p.Bits()[k * p.Stride() + 3 * i + 2], test::InF(i, j) ? 255 : 0) << i << ", " << k;
      }
    }
  }
}

TEST(Picture, CopiesAreIndependent) {
  TBitmap original(5, 7, 24);
  test::PaintF(original, MakeColor(255, 0, 0), MakeColor(0, 0, 255));
  TBitmap copy = original;
  EXPECT_EQ(copy.Bits(), original.Bits()) << "a copy shares the pixels until a write";

  copy.SetPixel(0, 0, MakeColor(1, 1, 1));
  EXPECT_EQ(original.Pixel(0, 0), MakeColor(0, 0, 255));
  original.SetPixel(1, 1, MakeColor(2, 2, 2));
  EXPECT_EQ(copy.Pixel(1, 1), MakeColor(255, 0, 0));

  // A level map into a copy, and a copy of the target taken before, stay apart.
  TBitmap target = original;
  const TBitmap before = target;
  TLevelMap invert;
  for (auto& channel : invert.channel) {
    for (int v = 0; v < 256; ++v) channel[v] = static_cast<std::uint8_t>(255 - v);
  }
  original.MapLevels(invert, target, original.Width(), 0);
  EXPECT_TRUE(SamePixels(before, original));
  EXPECT_EQ(target.Pixel(0, 0), MakeColor(255, 255, 0));

  TBitmap assigned;
  assigned = target;
  target.SetPixel(0, 0, 0);
  EXPECT_EQ(assigned.Pixel(0, 0), MakeColor(255, 255, 0));
}

// Forwards pixel access only, so that its scans are the plain pixel-by-pixel defaults: the
// reference the picture's fast scans must match exactly.
class TPixelByPixel : public TRaster {
 public:
  explicit TPixelByPixel(TBitmap& p) : p_(p) {}
  int Width() const override { return p_.Width(); }
  int Height() const override { return p_.Height(); }
  TColor Pixel(int i, int j) const override { return p_.Pixel(i, j); }
  void SetPixel(int i, int j, TColor c) override { p_.SetPixel(i, j, c); }

 private:
  TBitmap& p_;
};

struct TFormatCase {
  const char* name;
  int bpp;
  bool bitFields;
  TChannelMasks masks;
};

const TFormatCase kFormats[] = {
    {"1 bit", 1, false, {}},
    {"4 bits", 4, false, {}},
    {"8 bits", 8, false, {}},
    {"16 bits 5-5-5", 16, false, {}},
    {"16 bits 5-6-5", 16, true, {0xF800, 0x07E0, 0x001F}},
    {"24 bits", 24, false, {}},
    {"32 bits", 32, false, {}},
    {"32 bits 10-10-10", 32, true, {0x3FF00000, 0x000FFC00, 0x000003FF}},
};

// A picture of random bytes: indices beyond its 5-entry table, bits outside the masks,
// padding, all of it.
TBitmap RandomPicture(const TFormatCase& c, int width, int height, bool topDown, std::mt19937& random) {
  TBitmapFormat f;
  f.width = width;
  f.height = height;
  f.bitsPerPixel = c.bpp;
  f.topDown = topDown;
  f.bitFields = c.bitFields;
  f.masks = c.masks;
  if (c.bpp <= 8) {
    for (int k = 0; k < 5; ++k) f.colourTable.push_back(random() & 0xFFFFFF);
  }
  TBitmap p(f);
  std::uint8_t* bits = p.BitsToFill();
  for (std::size_t k = 0; k < p.PixelBytes(); ++k) bits[k] = static_cast<std::uint8_t>(random());
  return p;
}

TLevelMap RandomMap(std::mt19937& random) {
  TLevelMap map;
  for (auto& channel : map.channel) {
    for (auto& v : channel) v = static_cast<std::uint8_t>(random());
  }
  return map;
}

TEST(Picture, FastScansMatchPixelByPixel) {
  std::mt19937 random(7);
  for (const TFormatCase& format : kFormats) {
    for (const bool topDown : {false, true}) {
      for (const auto& [w, h] : {std::pair{1, 1}, {5, 7}, {8, 3}, {17, 4}}) {
        SCOPED_TRACE(::testing::Message() << format.name << (topDown ? " top-down " : " ") << w << "x" << h);
        const TBitmap source = RandomPicture(format, w, h, topDown, random);
        const TLevelMap map = RandomMap(random);

        TBitmap copy = source;
        TPixelByPixel reference(copy);
        EXPECT_EQ(source.LevelBounds(), reference.LevelBounds());

        std::vector<std::uint32_t> argb(static_cast<std::size_t>(w) * h);
        source.ToArgb32(argb.data());
        for (int j = 0; j < h; ++j) {
          for (int i = 0; i < w; ++i) {
            ASSERT_EQ(argb[static_cast<std::size_t>(j) * w + i], 0xFF000000u | ((source.Pixel(i, j) & 0xFF) << 16) |
                                                                     (source.Pixel(i, j) & 0xFF00) |
                                                                     ((source.Pixel(i, j) >> 16) & 0xFF));
          }
        }

        // Whole and partial maps into a picture of other bytes, in the other row order, and
        // in place. Pixels past the stop must keep their bytes, padding included.
        for (const auto& [stopI, stopJ] : {std::pair{w, 0}, {0, 0}, {0, 1}, {w / 2, h - 1}, {w - 1, h}}) {
          SCOPED_TRACE(::testing::Message() << "stop " << stopI << ", " << stopJ);
          for (const bool otherOrder : {false, true}) {
            TBitmap fast = RandomPicture(format, w, h, topDown != otherOrder, random);
            TBitmap slow = fast;
            slow.BitsToFill();
            source.MapLevels(map, fast, stopI, stopJ);
            TPixelByPixel src(copy), dst(slow);
            src.MapLevels(map, dst, stopI, stopJ);
            ASSERT_EQ(std::memcmp(fast.Bits(), slow.Bits(), fast.PixelBytes()), 0);
          }
          TBitmap inPlace = source;
          inPlace.MapLevels(map, inPlace, stopI, stopJ);
          TBitmap slow = source;
          TPixelByPixel s(slow);
          s.MapLevels(map, s, stopI, stopJ);
          ASSERT_EQ(std::memcmp(inPlace.Bits(), slow.Bits(), slow.PixelBytes()), 0);
        }
      }
    }
  }
}

TEST(Picture, MapIntoAnotherFormatGoesPixelByPixel) {
  std::mt19937 random(3);
  const TBitmap source = RandomPicture(kFormats[5], 5, 7, false, random);
  TBitmap dest(5, 7, 8);
  const TLevelMap map = RandomMap(random);
  source.MapLevels(map, dest, 5, 0);
  for (int j = 0; j < 7; ++j) {
    for (int i = 0; i < 5; ++i) {
      TBitmap one(1, 1, 8);
      one.SetPixel(0, 0, map.Apply(source.Pixel(i, j)));
      ASSERT_EQ(dest.Pixel(i, j), one.Pixel(0, 0));
    }
  }
}

TEST(Picture, OutOfRangeAccessIsHarmless) {
  TBitmap p(2, 2, 24);
  p.SetPixel(2, 0, 0xFFFFFF);
  p.SetPixel(0, -1, 0xFFFFFF);
  EXPECT_EQ(p.Pixel(-1, 0), 0u);
  EXPECT_EQ(p.Pixel(0, 2), 0u);
  EXPECT_FALSE(p.PixelsWritten());
}

// Padding bytes and the unused bits of a row's last byte: kept from the file while the picture is
// unchanged, zeros once a pixel has been written, also in a copy written later.
TEST(Picture, RowTailsBecomeZeroOnceWritten) {
  struct Case {
    int bpp;
    int width;
    std::size_t used;   // bytes of a row that hold pixels
    std::uint8_t keep;  // the bits of the last used byte that belong to pixels
  };
  const Case cases[] = {{1, 5, 1, 0xF8}, {4, 3, 2, 0xF0}, {8, 3, 3, 0xFF}, {16, 3, 6, 0xFF}, {24, 5, 15, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    TBitmap p(c.width, 2, c.bpp);
    std::uint8_t* bits = p.BitsToFill();
    for (int j = 0; j < 2; ++j) {
      std::uint8_t* row = bits + j * p.Stride();
      std::memset(row, 0xFF, p.Stride());  // every pixel bit and every tail bit set
    }
    const TBitmap unchanged = p;
    EXPECT_EQ(std::memcmp(unchanged.Bits(), bits, p.PixelBytes()), 0);

    TBitmap written = p;
    written.SetPixel(0, 0, written.Pixel(0, 0));
    for (int j = 0; j < 2; ++j) {
      SCOPED_TRACE(j);
      const std::uint8_t* row = written.Bits() + j * written.Stride();
      EXPECT_EQ(row[c.used - 1], c.keep);
      for (std::size_t k = c.used; k < written.Stride(); ++k) EXPECT_EQ(row[k], 0) << k;
    }
    EXPECT_EQ(p.Bits()[p.PixelBytes() - 1], 0xFF);  // the source keeps its bytes
  }
}

}  // namespace
}  // namespace detint
