// One reader and one writer for every picture: the header each reader gives before the samples,
// the picture it reads whole, the passes where a format has them, and the writes into a file or
// a stream.
#include "formats/picture_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <vips/vips8>

#include "files.h"
#include "files/errors.h"
#include "formats/bmp/bmp_input.h"
#include "formats/errors.h"
#include "formats/picture_writer.h"
#include "formats/vips/vips_client.h"
#include "picture/bmp_writer.h"
#include "picture/little_endian.h"

namespace detint {
namespace {

using vips::VImage;

// A 5 x 3 picture whose first pixel is (10, 50, 90): RGB, or grey (10), with alpha when asked,
// 16-bit samples s = 257 x level when deep.
VImage Small(bool grey, bool alpha, bool deep) {
  const VImage x = VImage::xyz(5, 3).extract_band(0);
  VImage picture = grey ? x + 10 : (x + 10).bandjoin(x + 50).bandjoin(x + 90);
  if (alpha) picture = picture.bandjoin(x * 0 + 200);
  picture = deep ? (picture * 257).cast(VIPS_FORMAT_USHORT) : picture.cast(VIPS_FORMAT_UCHAR);
  return picture.copy(
      VImage::option()->set("interpretation", grey ? (deep ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                                                   : (deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB)));
}

TEST(PictureReader, EachFormatGivesItsHeaderItsWholePictureAndItsPasses) {
  const test::TTempDir dir;
  const struct {
    const char* name;
    bool grey, alpha, deep;
    bool passes;
  } cases[] = {
      {"rgb.bmp", false, false, false, false}, {"rgb.png", false, false, false, true},
      {"rgba16.png", false, true, true, true}, {"grey.jpg", true, false, false, true},
      {"rgb16.tif", false, false, true, true}, {"rgba.webp", false, true, false, true},
      {"rgba.gif", false, true, false, false},  // libvips reads a GIF frame as RGBA
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    if (std::string(c.name).ends_with(".bmp")) {
      TBitmap picture(5, 3, 24);
      picture.SetPixel(0, 0, MakeColor(10, 50, 90));
      SaveBmp(picture, path);
    } else {
      // WebP written lossless, as it is read back exactly.
      Small(c.grey, c.alpha && !std::string(c.name).ends_with(".gif"), c.deep)
          .write_to_file((path + (std::string(c.name).ends_with(".webp") ? "[lossless]" : "")).c_str());
    }
    const formats::TProbe probe = formats::TProbe::Of(path);
    const std::unique_ptr<formats::TPictureReader> reader = formats::TPictureReader::Open(probe);
    const formats::TPictureHeader header = reader->ReadHeader();
    EXPECT_EQ(header.width, 5);
    EXPECT_EQ(header.height, 3);
    EXPECT_EQ(header.grey, c.grey);
    EXPECT_EQ(header.alpha, c.alpha);
    EXPECT_EQ(header.bits, c.deep ? 16 : 8);
    EXPECT_EQ(header.bands, (c.grey ? 1 : 3) + (c.alpha ? 1 : 0));
    EXPECT_EQ(reader->Passes() != nullptr, c.passes);

    TReadNotes notes;
    const formats::TPicture whole = reader->ReadWhole(formats::TReadLimits{}, notes);
    EXPECT_EQ(whole.Bmp() != nullptr, std::string(c.name).ends_with(".bmp"));
    EXPECT_EQ(whole.Width(), 5);
    const TColor first = whole.AsBmp().Pixel(0, 0);
    if (c.grey) {
      EXPECT_NEAR(RedOf(first), 10, 1);  // JPEG is lossy
    } else {
      EXPECT_EQ(first, MakeColor(10, 50, 90));
    }
  }
}

// The sides a BMP file gives in its first bytes, as sizes; a start too short for them gives none.
TEST(PictureReader, BmpSidesComeFromTheFirstBytes) {
  std::vector<std::uint8_t> core(26, 0), info(54, 0);
  core[0] = info[0] = 'B';
  core[1] = info[1] = 'M';
  Put32(&core[14], 12);
  Put16(&core[18], 40000);
  Put16(&core[20], 3);
  Put32(&info[14], 40);
  Put32(&info[18], 7);
  Put32(&info[22], static_cast<std::uint32_t>(-9));  // rows top first
  EXPECT_EQ(formats::BmpHeaderOf(core.data(), core.size()).width, 40000);
  EXPECT_EQ(formats::BmpHeaderOf(core.data(), core.size()).height, 3);
  EXPECT_EQ(formats::BmpHeaderOf(info.data(), info.size()).width, 7);
  EXPECT_EQ(formats::BmpHeaderOf(info.data(), info.size()).height, 9);
  EXPECT_EQ(formats::BmpHeaderOf(info.data(), 25).width, 0);

  // A picture of more pixels than the limits allow is refused from those bytes, before the
  // reader finds the rest of its header missing.
  const test::TTempDir dir;
  const std::string path = dir / "wide.bmp";
  test::WriteBytes(path, core);
  const formats::TProbe probe = formats::TProbe::Of(path);
  TReadNotes notes;
  EXPECT_THROW(formats::TPictureReader::Open(probe)->ReadWhole(formats::TReadLimits{100000, nullptr}, notes),
               formats::EFormatError);
}

// Every picture goes to a file or a stream with the same bytes; a BMP picture written as BMP
// keeps its own pixel format, and a stream that cannot be written says so.
TEST(PictureWriter, WritesTheSameBytesToAFileAndToAStream) {
  const test::TTempDir dir;
  TBitmap palette(4, 2, 8);
  palette.SetPixel(1, 1, MakeColor(0, 0, 255));
  const formats::TSampleRaster deep = formats::TSampleRaster::FromSamples16(
      2, 1, 4, std::vector<std::uint16_t>{257 * 10, 257 * 50, 257 * 90, 65535, 300, 0, 65535, 0});
  const struct {
    const char* name;
    formats::TPicture picture;
    formats::TFileFormat format;
  } cases[] = {
      {"palette.bmp", palette, formats::TFileFormat::Bmp},
      {"palette.png", palette, formats::TFileFormat::Png},
      {"deep.bmp", deep, formats::TFileFormat::Bmp},
      {"deep.tif", deep, formats::TFileFormat::Tiff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    formats::WritePicture(formats::TPicture(c.picture), c.format, 90, {path});
    std::ostringstream stream;
    formats::WritePicture(formats::TPicture(c.picture), c.format, 90, {"-", &stream});
    const std::vector<std::uint8_t> file = test::ReadBytes(path);
    EXPECT_EQ(stream.str(), std::string(file.begin(), file.end()));
    if (c.format == formats::TFileFormat::Bmp) {
      const TBitmap expected = c.picture.Bmp() != nullptr ? palette : formats::TPicture(deep).AsBmp();
      EXPECT_EQ(LoadBmp(path).BitsPerPixel(), expected.BitsPerPixel());
      const std::vector<std::uint8_t> bytes = EncodeBmp(expected);
      EXPECT_EQ(stream.str(), std::string(bytes.begin(), bytes.end()));
    } else {
      const formats::TSampleRaster read = formats::ReadSampleRasterFile(path);
      EXPECT_EQ(read.BitsPerSample(), c.picture.Samples() != nullptr ? 16 : 8);
      if (c.picture.Bmp() != nullptr) {
        EXPECT_EQ(read.Pixel(1, 1), MakeColor(0, 0, 255));
      } else {
        EXPECT_EQ(read.Samples16(), deep.Samples16());
      }
    }
  }
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  EXPECT_THROW(formats::WritePicture(formats::TPicture(palette), formats::TFileFormat::Bmp, 90, {"-", &broken}),
               EWriteError);
}

}  // namespace
}  // namespace detint
