// Tests of the one picture kind: what a BMP picture and a picture of samples each answer.
#include "formats/picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace detint::formats {
namespace {

// A grey 16-bit picture with alpha, 2 x 1: its colours round each sample to its level (128 and
// 129 / 257 lie either side of a half), spread over three channels, alpha left out.
TEST(AnyPicture, ColoursOfSamplesAreTheirLevels) {
  TPicture deep(TSampleRaster::FromSamples16(2, 1, 2, std::vector<std::uint16_t>{128, 0, 129 + 257 * 9, 65535}));
  EXPECT_FALSE(deep.ColoursMade());
  EXPECT_EQ(deep.ColourBytes(), std::size_t{8});  // one 24-bit row of 2 pixels, padded to 4 bytes
  deep.MakeColours();
  ASSERT_TRUE(deep.ColoursMade());
  EXPECT_EQ(deep.Colours().BitsPerPixel(), 24);
  EXPECT_EQ(deep.Colours().Pixel(0, 0), MakeColor(0, 0, 0));
  EXPECT_EQ(deep.Colours().Pixel(1, 0), MakeColor(10, 10, 10));
  EXPECT_EQ(deep.AsBmp().Pixel(1, 0), MakeColor(10, 10, 10));
  EXPECT_TRUE(deep.Grey());
  EXPECT_TRUE(deep.HasAlpha());
  EXPECT_THROW(deep.Levels(), std::logic_error);
}

// A palette BMP picture is its own colours, keeps its pixel format and drops nothing; as samples
// it is 8-bit RGB.
TEST(AnyPicture, ABmpPictureIsItsOwnColours) {
  TBitmap palette(3, 1, 8);
  palette.SetPixel(2, 0, MakeColor(0, 0, 255));
  const TPicture bmp(palette);
  EXPECT_EQ(bmp.ColourBytes(), std::size_t{0});
  EXPECT_EQ(bmp.Colours().BitsPerPixel(), 8);
  EXPECT_EQ(bmp.BitsPerSample(), 8);
  EXPECT_EQ(bmp.Pages(), 1);
  EXPECT_FALSE(bmp.DroppedBy(TFileFormat::Jpeg).Any());
  const TSampleRaster samples = bmp.AsSamples();
  EXPECT_EQ(samples.Bands(), 3);
  EXPECT_EQ(samples.Pixel(2, 0), MakeColor(0, 0, 255));
  EXPECT_EQ(bmp.Levels().Pixel(2, 0), MakeColor(0, 0, 255));
}

// 16-bit samples are reduced only for a format that cannot hold them.
TEST(AnyPicture, ForAFormatReducesOnlyWhatItCannotHold) {
  const TSampleRaster deep = TSampleRaster::FromSamples16(1, 1, 3, std::vector<std::uint16_t>{300, 1000, 65535});
  const struct {
    TFileFormat format;
    int bits;
  } cases[] = {{TFileFormat::Png, 16},
               {TFileFormat::Tiff, 16},
               {TFileFormat::Jpeg, 8},
               {TFileFormat::Webp, 8},
               {TFileFormat::Bmp, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatName(c.format));
    const TPicture held = TPicture(deep).ForFormat(c.format);
    EXPECT_EQ(held.BitsPerSample(), c.bits);
    if (c.bits == 8) {
      EXPECT_EQ(held.Levels().Pixel(0, 0), MakeColor(1, 4, 255));
    }
  }
}

}  // namespace
}  // namespace detint::formats
