// The formats a file's first bytes show.
#include "formats/file_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "formats/errors.h"

namespace detint {
namespace {

TEST(FormatOfContent, SignaturesOfTheFormatsWrittenHere) {
  using formats::TFileFormat;
  using namespace std::string_literals;  // the signatures hold zero bytes
  const struct {
    std::string start;
    std::optional<TFileFormat> format;
  } cases[] = {
      {"BM\x36\x00"s, TFileFormat::Bmp},
      {"\x89PNG\r\n\x1a\n\0\0\0\x0d"s, TFileFormat::Png},
      {"\xff\xd8\xff\xe0"s, TFileFormat::Jpeg},
      {"II*\0"s, TFileFormat::Tiff},
      {"MM\0*"s, TFileFormat::Tiff},
      {"II+\0"s, TFileFormat::Tiff},  // BigTIFF
      {"MM\0+"s, TFileFormat::Tiff},
      {"RIFF\x10\x00\x00\x00WEBP"s, TFileFormat::Webp},
      {"RIFF\x10\x00\x00\x00WAVE"s, std::nullopt},  // a sound file
      {"RIFF\x10\x00\x00\x00WEB"s, std::nullopt},   // too short to tell
      {"GIF89a"s, std::nullopt},
      {"\x89PNG\r\n"s, std::nullopt},
      {""s, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.start.data());
    EXPECT_EQ(formats::FormatOfContent(bytes, c.start.size()), c.format) << c.start;
  }
}

// Content of no format detint reads is refused by its first bytes and named, as that picture's
// failure; GIF, which libvips reads by its own loader, is read.
TEST(ReadFormatOf, NamesWhatAStartLooksLike) {
  using formats::TReadFormat;
  using namespace std::string_literals;  // the signatures hold zero bytes
  const struct {
    std::string start;
    std::optional<TReadFormat> format;
    const char* message;  // the end of the failure's message, for a start of no format read
  } cases[] = {
      {"BM\x36\x00"s, TReadFormat::Bmp, ""},
      {"\x89PNG\r\n\x1a\n\0\0\0\x0d"s, TReadFormat::Png, ""},
      {"\xff\xd8\xff\xe0"s, TReadFormat::Jpeg, ""},
      {"MM\0+"s, TReadFormat::Tiff, ""},
      {"RIFF\x10\x00\x00\x00WEBP"s, TReadFormat::Webp, ""},
      {"GIF89a"s, TReadFormat::Gif, ""},
      {"%PDF-1.7\n"s, std::nullopt, "it looks like PDF"},
      {"<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<svg width=\"4\">"s, std::nullopt, "it looks like SVG"},
      {"8BPS\0\1"s, std::nullopt, "it looks like PSD"},
      {"\0\0\0\x0cjP  \r\n\x87\n"s, std::nullopt, "it looks like JPEG 2000"},
      {"\0\0\0\x18"
       "ftypheic"s,
       std::nullopt, "it looks like HEIF"},
      {"P6\n40 30\n255\n"s, std::nullopt, "it looks like a portable pixmap (PPM, PGM, PBM or PFM)"},
      {"RIFF\x10\x00\x00\x00WAVE"s, std::nullopt, "it looks like a RIFF file that is not WebP"},
      {std::string(64, '\0'), std::nullopt, "unknown content"},
      {""s, std::nullopt, "empty file: no picture in it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.start.data());
    try {
      const TReadFormat format = formats::ReadFormatOf(bytes, c.start.size());
      EXPECT_EQ(std::optional<TReadFormat>(format), c.format);
    } catch (const formats::EFormatError& e) {
      EXPECT_FALSE(c.format.has_value()) << e.Message();
      const std::string message = e.Message();
      const std::string reads = " (detint reads BMP, PNG, JPEG, TIFF, WebP and GIF)";
      EXPECT_EQ(message, c.start.empty() ? std::string(c.message)
                                         : "not a picture format detint reads: " + std::string(c.message) + reads);
    }
  }
}

}  // namespace
}  // namespace detint
