// The first frame of a GIF file, read from its bytes: a file whose first frame holds no picture is
// refused at once, naming why, by the check and by the picture reader; any other GIF reads as
// libvips' own loader reads it.
#include "formats/gif/gif_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <vips/vips8>

#include "files.h"
#include "formats/errors.h"
#include "formats/picture_reader.h"
#include "formats/probe.h"
#include "formats/sample_raster.h"
#include "formats/vips/vips_client.h"
#include "messages.h"
#include "vips_samples.h"

namespace detint {
namespace {

using vips::VImage;

// A frame's place and size on its screen.
struct TShape {
  int screenWidth, screenHeight;
  int left, top, width, height;
};

// The LZW data of the colour indices (each below 4) at the minimum code size 2: a clear code
// before each index, so that every code takes 3 bits; the end code last when asked.
std::vector<std::uint8_t> Lzw(const std::vector<int>& indices, bool end = true) {
  std::vector<std::uint8_t> data;
  std::uint32_t buffer = 0;
  int held = 0;
  const auto put = [&](int code) {
    buffer |= std::uint32_t(code) << held;
    held += 3;
    for (; held >= 8; held -= 8, buffer >>= 8) data.push_back(static_cast<std::uint8_t>(buffer));
  };
  for (const int index : indices) {
    put(4);
    put(index);
  }
  if (end) put(5);
  if (held > 0) data.push_back(static_cast<std::uint8_t>(buffer));
  return data;
}

// The indices of a frame of the shape's size: each pixel's own mix of the four colours.
std::vector<int> Indices(const TShape& s) {
  std::vector<int> indices;
  const std::int64_t pixels = std::int64_t{s.width} * s.height;
  for (std::int64_t k = 0; k < pixels; ++k) indices.push_back(static_cast<int>((k * 7 + k / 3) % 4));
  return indices;
}

// A GIF89a file: the screen with a table of four colours, one frame of the shape whose data are
// the minimum code size 2 and the LZW data in blocks, then the trailer.
std::vector<std::uint8_t> Gif(const TShape& s, const std::vector<std::uint8_t>& lzw) {
  const auto u16 = [](std::vector<std::uint8_t>& bytes, int value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  std::vector<std::uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a'};
  u16(bytes, s.screenWidth);
  u16(bytes, s.screenHeight);
  bytes.insert(bytes.end(), {0x81, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
  bytes.push_back(0x2c);
  for (const int value : {s.left, s.top, s.width, s.height}) u16(bytes, value);
  bytes.insert(bytes.end(), {0, 2});
  for (std::size_t at = 0; at < lzw.size(); at += 255) {
    const std::size_t length = std::min<std::size_t>(255, lzw.size() - at);
    bytes.push_back(static_cast<std::uint8_t>(length));
    bytes.insert(bytes.end(), lzw.begin() + static_cast<std::ptrdiff_t>(at),
                 lzw.begin() + static_cast<std::ptrdiff_t>(at + length));
  }
  bytes.insert(bytes.end(), {0, ';'});
  return bytes;
}

std::vector<std::uint8_t> Gif(const TShape& s) { return Gif(s, Lzw(Indices(s))); }

std::optional<std::string> FaultOf(const std::vector<std::uint8_t>& gif) {
  const std::optional<TText> fault = formats::FirstGifFrameFault(gif.data(), gif.size());
  if (!fault) return std::nullopt;
  return English(*fault);
}

// The check's reasons, from the screen and the frame's place and size before its data, then from
// the count of the pixels its data give.
TEST(GifFrame, AFirstFrameWithoutPixelsOfItsOwnIsNamed) {
  EXPECT_EQ(FaultOf(Gif({4, 4, 0, 0, 0, 3})), "the GIF's first frame is empty: 0 x 3 pixels");
  EXPECT_EQ(FaultOf(Gif({4, 4, 0, 0, 4, 0})), "the GIF's first frame is empty: 4 x 0 pixels");
  // Empty on a screen of no pixels, and with data of a minimum code size no decoder takes.
  std::vector<std::uint8_t> zero = Gif({0, 0, 0, 0, 0, 7});
  EXPECT_EQ(FaultOf(zero), "the GIF's first frame is empty: 0 x 7 pixels");
  zero[zero.size() - 5] = 0;  // the minimum code size, before the one block of 2 bytes
  EXPECT_EQ(FaultOf(zero), "the GIF's first frame is empty: 0 x 7 pixels");

  EXPECT_EQ(FaultOf(Gif({4, 4, 10, 10, 4, 4})),
            "the GIF's first frame, 4 x 4 pixels at 10, 10, does not fit in its screen of 4 x 4 pixels");
  EXPECT_EQ(FaultOf(Gif({4, 4, 1, 0, 4, 4})),
            "the GIF's first frame, 4 x 4 pixels at 1, 0, does not fit in its screen of 4 x 4 pixels");
  EXPECT_EQ(FaultOf(Gif({4, 4, 0, 3, 4, 2})),
            "the GIF's first frame, 4 x 2 pixels at 0, 3, does not fit in its screen of 4 x 4 pixels");
  EXPECT_EQ(FaultOf(Gif({0, 0, 0, 0, 4, 4})),
            "the GIF's first frame, 4 x 4 pixels at 0, 0, does not fit in its screen of 0 x 0 pixels");
  // Refused from its place and size alone, before any of its 4 billion pixels' data.
  EXPECT_EQ(FaultOf(Gif({65535, 65535, 65535, 65535, 65535, 65535}, Lzw({}))),
            "the GIF's first frame, 65535 x 65535 pixels at 65535, 65535, does not fit in its screen of 65535 x "
            "65535 pixels");

  // A code size no decoder starts from, and a code beyond the table where every decoder stops.
  std::vector<std::uint8_t> sizeZero = Gif({4, 4, 0, 0, 4, 4});
  // From the end: the trailer, the last block's 0, the data, its length byte, then the code size.
  const std::size_t codeSize = sizeZero.size() - 4 - Lzw(Indices({4, 4, 0, 0, 4, 4})).size();
  ASSERT_EQ(sizeZero[codeSize], 2);
  sizeZero[codeSize] = 0;
  EXPECT_EQ(FaultOf(sizeZero), "the GIF's first frame holds no image data");
  EXPECT_EQ(FaultOf(Gif({4, 4, 0, 0, 4, 4}, Lzw({1, 2, 3, 7}))),
            "the data of the GIF's first frame ends after 3 of its 4 x 4 pixels");

  // No data blocks at all, and a clear code followed by the end code.
  EXPECT_EQ(FaultOf(Gif({4, 4, 0, 0, 4, 4}, {})), "the GIF's first frame holds no image data");
  EXPECT_EQ(FaultOf(Gif({4, 4, 0, 0, 4, 4}, Lzw({}))), "the GIF's first frame holds no image data");
  EXPECT_EQ(FaultOf(Gif({4, 4, 0, 0, 4, 4}, Lzw({1, 2, 3}))),
            "the data of the GIF's first frame ends after 3 of its 4 x 4 pixels");
  // Without the end code: four pixels' codes fill three bytes, with no bits left over.
  EXPECT_EQ(FaultOf(Gif({4, 4, 0, 0, 4, 4}, Lzw({1, 2, 3, 0}, false))),
            "the data of the GIF's first frame ends after 4 of its 4 x 4 pixels");
}

// A frame inside its screen with all its pixels is no fault, whatever the screen's size; so is
// what the decoder names itself: a file cut in the frame's data, or one with no frame.
TEST(GifFrame, AFirstFrameInsideItsScreenWithItsPixelsIsRead) {
  for (const TShape& s : {TShape{4, 4, 0, 0, 4, 4}, TShape{10, 10, 2, 3, 4, 4}, TShape{10, 10, 6, 6, 4, 4},
                          TShape{640, 480, 0, 0, 4, 4}, TShape{3000, 100, 5, 5, 4, 4}, TShape{1, 1, 0, 0, 1, 1}}) {
    SCOPED_TRACE(std::to_string(s.left) + ", " + std::to_string(s.top) + " on " + std::to_string(s.screenWidth));
    EXPECT_EQ(FaultOf(Gif(s)), std::nullopt);
  }
  const std::vector<std::uint8_t> gif = Gif({4, 4, 0, 0, 4, 4});
  EXPECT_EQ(FaultOf({gif.begin(), gif.end() - 4}), std::nullopt);
  const std::vector<std::uint8_t> noFrame = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, ';'};
  EXPECT_EQ(FaultOf(noFrame), std::nullopt);
  EXPECT_EQ(formats::FirstGifFrame(noFrame.data(), noFrame.size()), std::nullopt);
  const std::optional<formats::TGifFrame> frame = formats::FirstGifFrame(gif.data(), gif.size());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->screenWidth, 4);
  EXPECT_EQ(frame->width, 4);
  EXPECT_EQ(frame->coded, 16u);
}

// The reader refuses each file the fuzzer found with its reason, which its header and first codes
// give before any pixel is decoded, where libnsgif read a black picture of thousands of rows in 5
// to 24 s.
TEST(GifFrame, TheReaderRefusesGifsWithoutPixelDataAtOnce) {
  formats::StartVipsModule();
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"frame-width-0.gif", "the GIF's first frame is empty: 0 x 3 pixels"},
      {"screen-12843x516.gif", "the GIF's first frame is empty: 0 x 49183 pixels"},
      {"screen-48720x93.gif", "the GIF's first frame is empty: 0 x 32257 pixels"},
      {"screen-49248-wide.gif", "the GIF's first frame is empty: 0 x 64383 pixels"},
      {"code-size-0.gif", "the GIF's first frame holds no image data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(DETINT_DATA_DIR) + "/gif/" + c.file;
    const std::vector<std::uint8_t> bytes = test::ReadBytes(path);
    EXPECT_EQ(FaultOf(bytes), c.reason);
    const formats::TProbe probe = formats::TProbe::Of(path);
    const std::unique_ptr<formats::TPictureReader> reader = formats::TPictureReader::Open(probe);
    EXPECT_THROW_MESSAGE(reader->ReadHeader(), std::string("cannot read the picture: ") + c.reason);
    EXPECT_THROW_MESSAGE(formats::ReadSampleRasterBytes(bytes), std::string("cannot read the picture: ") + c.reason);
  }
}

// GIFs with a picture read as libvips' loader reads them: a frame smaller than its screen, on a
// screen libnsgif takes as the frame's own size (640 x 480, or wider than 2048 pixels), and the
// first frame of an animation.
TEST(GifFrame, GifsWithAPictureReadAsLibvipsReadsThem) {
  formats::StartVipsModule();
  const test::TTempDir dir;
  const struct {
    const char* name;
    TShape shape;
    int width, height;  // of the picture libnsgif gives
  } cases[] = {
      {"whole.gif", {6, 5, 0, 0, 6, 5}, 6, 5},
      {"inside.gif", {10, 9, 2, 3, 4, 4}, 10, 9},
      {"corner.gif", {10, 9, 6, 5, 4, 4}, 10, 9},
      {"common-screen.gif", {640, 480, 0, 0, 7, 3}, 7, 3},
      {"wide-screen.gif", {3000, 100, 5, 5, 4, 4}, 9, 9},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) {
    test::WriteBytes(dir / c.name, Gif(c.shape));
    paths.push_back(dir / c.name);
  }
  // Three pages of 12 x 8 that differ in a corner: libvips writes the later frames as only the
  // rectangle that changed.
  const VImage x = VImage::xyz(12, 24);
  const VImage ramp = (x.extract_band(0) * 20).bandjoin(x.extract_band(1) * 10).bandjoin(x.extract_band(0) * 5 + 40);
  VImage pages = ramp.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  pages.set("page-height", 8);
  pages.gifsave((dir / "animated.gif").c_str());
  paths.push_back(dir / "animated.gif");

  for (std::size_t k = 0; k < paths.size(); ++k) {
    SCOPED_TRACE(paths[k]);
    const VImage expected = VImage::gifload(paths[k].c_str());
    if (k < std::size(cases)) {
      EXPECT_EQ(expected.width(), cases[k].width);
      EXPECT_EQ(expected.height(), cases[k].height);
    }
    const formats::TSampleRaster read = formats::ReadSampleRasterFile(paths[k]);
    ASSERT_EQ(read.Width(), expected.width());
    ASSERT_EQ(read.Height(), expected.height());
    ASSERT_EQ(read.BitsPerSample(), 8);
    const std::vector<std::uint8_t> samples = test::SamplesOf<std::uint8_t>(expected);
    ASSERT_EQ(read.Bands(), expected.bands());
    EXPECT_EQ(read.Samples8(), samples);
  }
}

}  // namespace
}  // namespace detint
