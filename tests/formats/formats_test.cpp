// End-to-end tests of detint-cli on PNG, JPEG, TIFF and WebP: the built program against the BMP
// path and the colour core; the input files are made with libvips.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vips/vips8>

#include "cli_harness.h"
#include "colour/additive.h"
#include "colour/multiplicative.h"
#include "colour/transfer.h"
#include "colour_checks.h"
#include "files.h"
#include "formats/errors.h"
#include "formats/file_format.h"
#include "formats/sample_raster.h"
#include "formats/tiff/tiff_compression.h"
#include "formats/vips/file_passes.h"
#include "formats/vips/vips_client.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "pixels.h"
#include "vips_samples.h"

namespace detint {
namespace {

namespace fs = std::filesystem;
using test::IsTie;
using vips::VImage;

using Result = test::TCliResult;

class Formats : public test::TCliTest {
 protected:
  // In each test, so that a module that cannot be loaded fails the tests instead of skipping them.
  void SetUp() override {
    TCliTest::SetUp();
    formats::StartVipsModule();
  }

  // A 40 x 30 picture of varied levels (every band different), bands 1 to 4.
  static VImage Varied(int bands) {
    std::vector<std::uint8_t> samples;
    for (int j = 0; j < 30; ++j) {
      for (int i = 0; i < 40; ++i) {
        const int values[4] = {40 + i * 5, 50 + j * 6, 40 + (i * j * 7) % 160, (i * 13 + j * 29) % 256};
        // Grey pictures take the first value, and their alpha the last.
        for (int b = 0; b < bands; ++b)
          samples.push_back(static_cast<std::uint8_t>(values[bands <= 2 && b == 1 ? 3 : b]));
      }
    }
    VImage image = VImage::new_from_memory(samples.data(), samples.size(), 40, 30, bands, VIPS_FORMAT_UCHAR)
                       .copy(VImage::option()->set("interpretation",
                                                   bands <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
    return image.copy_memory();
  }

  std::string Write(const VImage& image, const std::string& name, vips::VOption* options = nullptr) const {
    const std::string path = Path(name);
    image.write_to_file(path.c_str(), options);
    return path;
  }

  // The picture of a BMP file as libvips would hold it.
  std::string WriteBmpOf(const VImage& rgb, const std::string& name) const {
    TBitmap p(rgb.width(), rgb.height(), 24);
    const formats::TSampleRaster samples = Samples(rgb);
    for (int j = 0; j < p.Height(); ++j) {
      for (int i = 0; i < p.Width(); ++i) p.SetPixel(i, j, samples.Pixel(i, j));
    }
    SaveBmp(p, Path(name));
    return Path(name);
  }

  static formats::TSampleRaster Samples(const VImage& image) {
    std::size_t size = 0;
    void* memory = image.write_to_memory(&size);
    const auto* bytes = static_cast<const std::uint8_t*>(memory);
    std::vector<std::uint8_t> samples(bytes, bytes + size);
    g_free(memory);
    return formats::TSampleRaster::FromSamples(image.width(), image.height(), image.bands(), std::move(samples));
  }

  // A BMP file is read by detint's own reader: libvips has no BMP loader of its own, and the one
  // it would borrow is blocked once detint's module has started libvips in this process.
  static VImage Load(const std::string& path) {
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bmp") == 0) {
      const formats::TSampleRaster image = ImageOfBmp(LoadBmp(path));
      const std::vector<std::uint8_t>& samples = image.Samples8();
      return VImage(vips_image_new_from_memory_copy(samples.data(), samples.size(), image.Width(), image.Height(), 3,
                                                    VIPS_FORMAT_UCHAR));
    }
    return VImage::new_from_file(path.c_str(), VImage::option()->set("access", VIPS_ACCESS_RANDOM));
  }

  static formats::TSampleRaster ImageOfBmp(const TBitmap& picture) {
    std::vector<std::uint8_t> samples;
    for (int j = 0; j < picture.Height(); ++j) {
      for (int i = 0; i < picture.Width(); ++i) {
        const TColor c = picture.Pixel(i, j);
        samples.insert(samples.end(), {static_cast<std::uint8_t>(RedOf(c)), static_cast<std::uint8_t>(GreenOf(c)),
                                       static_cast<std::uint8_t>(BlueOf(c))});
      }
    }
    return formats::TSampleRaster::FromSamples(picture.Width(), picture.Height(), 3, std::move(samples));
  }
};

// The additive removal with typed points, as the colour core makes it from a picture's colours.
test::TPixelRaster Corrected(const TRaster& source) {
  test::TPixelRaster expected(source.Width(), source.Height());
  const TAdditiveEstimate e = EstimateAdditive(TPoints{230, 220, 200, 60, 50, 40}, tmSRGB, test::kDisplay);
  RemoveAdditive(source, expected, e, tmSRGB, test::kDisplay);
  return expected;
}

const std::vector<std::string> kTypedPoints = {"--white", "230,220,200", "--black", "60,50,40"};

std::vector<std::string> Args(std::vector<std::string> args, const std::vector<std::string>& more = {}) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST_F(Formats, LosslessOutputsHaveThePixelsOfTheBmpPath) {
  const VImage rgb = Varied(3);
  const std::string bmp = WriteBmpOf(rgb, "in.bmp");
  struct Case {
    const char* name;
    vips::VOption* options;
  };
  for (const char* command : {"additive", "multiplicative"}) {
    ASSERT_EQ(Run({command, bmp, Path("out.bmp"), "-f"}).status, 0);
    const TBitmap expected = LoadBmp(Path("out.bmp"));
    for (const Case& c :
         {Case{"png", nullptr}, Case{"tif", nullptr}, Case{"webp", VImage::option()->set("lossless", true)}}) {
      SCOPED_TRACE(std::string(command) + " " + c.name);
      const std::string in = Write(rgb, std::string("in.") + c.name, c.options);
      const std::string out = Path(std::string("out.") + c.name);
      const Result r = Run({command, "-f", in, out});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(test::SamePixels(Samples(Load(out)), expected));
      // A BMP input written in another format, and the other way round.
      ASSERT_EQ(Run({command, "-f", bmp, Path("from-bmp.") + c.name}).status, 0);
      EXPECT_TRUE(test::SamePixels(Samples(Load(Path("from-bmp.") + c.name)), expected));
      ASSERT_EQ(Run({command, "-f", in, Path("to.bmp")}).status, 0);
      EXPECT_TRUE(test::SamePixels(LoadBmp(Path("to.bmp")), expected));
    }
  }
}

TEST_F(Formats, JpegIsCloseToTheBmpPathAndTakesItsQuality) {
  const VImage rgb = Varied(3);
  const std::string bmp = WriteBmpOf(rgb, "in.bmp");
  const std::string jpg = Write(rgb, "in.jpg", VImage::option()->set("Q", 100));
  ASSERT_EQ(Run(Args({"additive", bmp, Path("out.bmp")}, kTypedPoints)).status, 0);
  ASSERT_EQ(Run(Args({"additive", jpg, Path("out-95.jpg")}, kTypedPoints)).status, 0);
  ASSERT_EQ(Run(Args({"additive", jpg, Path("out-20.jpg"), "--quality", "20"}, kTypedPoints)).status, 0);
  const TBitmap exact = LoadBmp(Path("out.bmp"));
  const formats::TSampleRaster lossy = Samples(Load(Path("out-95.jpg")));
  double difference = 0;
  for (int j = 0; j < exact.Height(); ++j) {
    for (int i = 0; i < exact.Width(); ++i) {
      const TColor a = exact.Pixel(i, j), b = lossy.Pixel(i, j);
      difference += std::abs(RedOf(a) - RedOf(b)) + std::abs(GreenOf(a) - GreenOf(b)) + std::abs(BlueOf(a) - BlueOf(b));
    }
  }
  EXPECT_LT(difference / (3.0 * exact.Width() * exact.Height()), 5.0);
  EXPECT_LT(fs::file_size(Path("out-20.jpg")), fs::file_size(Path("out-95.jpg")));
  // A JPEG's own pixels, corrected into a lossless format, are exactly the core's correction.
  ASSERT_EQ(Run(Args({"additive", jpg, Path("jpg.png")}, kTypedPoints)).status, 0);
  EXPECT_TRUE(test::SamePixels(Samples(Load(Path("jpg.png"))), Corrected(Samples(Load(jpg)))));
}

TEST_F(Formats, AlphaIsKeptAndGreyIsCorrectedAsRgb) {
  struct Case {
    int bands;
    int outBands;
    bool grey;
  };
  for (const Case& c : {Case{4, 4, false}, Case{2, 4, true}, Case{1, 3, true}}) {
    SCOPED_TRACE(c.bands);
    const VImage image = Varied(c.bands);
    const std::string in = Write(image, "in.png");
    const Result r = Run(Args({"additive", "-f", in, Path("out.png")}, kTypedPoints));
    ASSERT_EQ(r.status, 0) << r.err;
    const VImage out = Load(Path("out.png"));
    ASSERT_EQ(out.bands(), c.outBands);
    EXPECT_TRUE(test::SamePixels(Samples(out), Corrected(Samples(image))));
    if (c.bands % 2 == 0) {
      const formats::TSampleRaster before = Samples(image), after = Samples(out);
      for (std::size_t p = 0; p < 40 * 30; ++p) {
        ASSERT_EQ(after.Samples8()[p * c.outBands + c.outBands - 1], before.Samples8()[p * c.bands + c.bands - 1]);
      }
    }
    const bool noted = r.out.find("note          grey picture corrected and written as RGB") != std::string::npos;
    EXPECT_EQ(noted, c.grey) << r.out;
    const Result json = Run(Args({"additive", "-f", in, Path("out.png"), "--json"}, kTypedPoints));
    EXPECT_EQ(json.out.find("\"notes\":[\"grey picture corrected and written as RGB\"]") != std::string::npos, c.grey)
        << json.out;
  }
  // Formats without transparency say that they drop it.
  Write(Varied(4), "in.png");
  const Result r = Run(Args({"additive", "-f", Path("in.png"), Path("out.jpg")}, kTypedPoints));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("the alpha channel is dropped: JPEG holds no transparency"), std::string::npos) << r.err;
}

// A minimal EXIF block: one IFD with an image description.
std::vector<std::uint8_t> Exif(const std::string& description) {
  std::vector<std::uint8_t> b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x0E, 0x01, 2, 0};
  const auto count = static_cast<std::uint32_t>(description.size() + 1);
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(count >> (8 * k)));
  for (const int v : {26, 0, 0, 0, 0, 0, 0, 0}) b.push_back(static_cast<std::uint8_t>(v));
  b.insert(b.end(), description.begin(), description.end());
  b.push_back(0);
  return b;
}

std::string Blob(const VImage& image, const char* field) {
  if (image.get_typeof(field) == 0) return "";
  std::size_t size = 0;
  const void* data = image.get_blob(field, &size);
  return std::string(static_cast<const char*>(data), size);
}

// An EXIF block with a description and, in its second directory, a JPEG thumbnail.
std::vector<std::uint8_t> ExifWithThumbnail(const std::string& description, const std::vector<std::uint8_t>& thumb) {
  std::vector<std::uint8_t> b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  const auto entry = [&](int tag, int type, std::uint32_t count, std::uint32_t value) {
    put(tag, 2);
    put(type, 2);
    put(count, 4);
    put(value, 4);
  };
  const std::uint32_t ifd1 = 8 + 18, text = ifd1 + 30;
  const auto count = static_cast<std::uint32_t>(description.size() + 1);
  put(1, 2);
  entry(0x010E, 2, count, text);  // ImageDescription
  put(ifd1, 4);
  put(2, 2);
  entry(513, 4, 1, text + count);  // JPEGInterchangeFormat
  entry(514, 4, 1, static_cast<std::uint32_t>(thumb.size()));
  put(0, 4);
  b.insert(b.end(), description.begin(), description.end());
  b.push_back(0);
  b.insert(b.end(), thumb.begin(), thumb.end());
  return b;
}

// The EXIF thumbnail shows the picture as it was, cast and all: corrected outputs leave it out,
// read in passes or whole, and keep the rest of the EXIF.
TEST_F(Formats, TheExifThumbnailIsLeftOut) {
  void* buffer = nullptr;
  std::size_t size = 0;
  VImage::black(8, 8, VImage::option()->set("bands", 3)).write_to_buffer(".jpg", &buffer, &size);
  const std::vector<std::uint8_t> thumb(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  g_free(buffer);
  VImage image = Varied(3).copy_memory();
  const std::vector<std::uint8_t> exif = ExifWithThumbnail("detint test picture", thumb);
  vips_image_set_blob_copy(image.get_image(), "exif-data", exif.data(), exif.size());
  const std::string in = Write(image, "in.jpg");
  const auto jpegStarts = [](const std::string& bytes) {
    std::size_t n = 0;
    for (std::size_t at = bytes.find("\xff\xd8"); at != std::string::npos; at = bytes.find("\xff\xd8", at + 2)) ++n;
    return n;
  };
  ASSERT_EQ(jpegStarts(test::ReadText(in)), 2u) << "the input holds its thumbnail";
  for (const char* format : {"jpg", "png", "webp"}) {
    for (const bool whole : {false, true}) {
      SCOPED_TRACE(std::string(format) + (whole ? " read whole" : " read in passes"));
      const std::string out = Path(std::string("out.") + format);
      const Result r =
          whole ? Run({"additive", "-f", "-", out}, in) : Run(Args({"additive", "-f", in, out}, kTypedPoints));
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(jpegStarts(test::ReadText(out)), std::string(format) == "jpg" ? 1u : 0u);
      const VImage written = Load(out);
      EXPECT_EQ(written.get_typeof("jpeg-thumbnail-data"), 0u);
      EXPECT_NE(Blob(written, "exif-data").find("detint test picture"), std::string::npos);
    }
  }
}

// A TIFF's orientation reaches outputs that hold it only in EXIF (PNG, WebP) as well as JPEG,
// read in passes or whole; the default orientation adds no EXIF.
TEST_F(Formats, TheOrientationOfATiffIsKept) {
  VImage turned = Varied(3).copy();
  turned.set("orientation", 6);
  const std::string in = Write(turned, "turned.tif");
  ASSERT_EQ(Load(in).get_int("orientation"), 6);
  for (const char* format : {"png", "webp", "jpg"}) {
    for (const bool whole : {false, true}) {
      SCOPED_TRACE(std::string(format) + (whole ? " read whole" : " read in passes"));
      const std::string out = Path(std::string("out.") + format);
      const Result r = whole ? Run({"additive", "-f", "-", out}, in) : Run({"additive", "-f", in, out});
      ASSERT_EQ(r.status, 0) << r.err;
      const VImage written = Load(out);
      ASSERT_NE(written.get_typeof("orientation"), 0u);
      EXPECT_EQ(written.get_int("orientation"), 6);
    }
  }
  ASSERT_EQ(Run({"additive", "-f", Write(Varied(3), "upright.tif"), Path("upright.png")}).status, 0);
  EXPECT_EQ(Load(Path("upright.png")).get_typeof("exif-data"), 0u);
}

TEST_F(Formats, IccProfileExifAndXmpAreCopied) {
  // libvips' own sRGB profile, attached by a transform to it.
  VImage image = Varied(3).icc_transform("srgb", VImage::option()->set("input_profile", "srgb")).copy_memory();
  const std::string icc = Blob(image, "icc-profile-data");
  ASSERT_GT(icc.size(), 128u);
  const std::vector<std::uint8_t> exif = Exif("detint test picture");
  const std::string xmp =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"detint-xmp\"/></rdf:RDF></x:xmpmeta>";
  vips_image_set_blob_copy(image.get_image(), "exif-data", exif.data(), exif.size());
  vips_image_set_blob_copy(image.get_image(), "xmp-data", xmp.data(), xmp.size());
  int withExif = 0;
  for (const char* format : {"png", "jpg", "tif", "webp"}) {
    SCOPED_TRACE(format);
    const std::string in = Write(image, std::string("in.") + format);
    const std::string out = Path(std::string("out.") + format);
    const Result r = Run({"multiplicative", "-f", in, out});
    ASSERT_EQ(r.status, 0) << r.err;
    const VImage written = Load(out);
    EXPECT_EQ(Blob(written, "icc-profile-data"), icc);
    // libvips writes no EXIF into TIFF files; where the input holds it, so does the output.
    if (!Blob(Load(in), "exif-data").empty()) {
      ++withExif;
      EXPECT_NE(Blob(written, "exif-data").find("detint test picture"), std::string::npos);
    }
    EXPECT_NE(Blob(written, "xmp-data").find("detint-xmp"), std::string::npos);
  }
  EXPECT_GE(withExif, 3);

  // A BMP output holds none of it, and says so; a picture without metadata gets no such warning.
  const Result bmp = Run({"multiplicative", "-f", Path("in.png"), Path("out.bmp")});
  ASSERT_EQ(bmp.status, 0) << bmp.err;
  EXPECT_NE(bmp.err.find("the metadata is dropped: BMP holds no ICC profile, EXIF, XMP"), std::string::npos) << bmp.err;
  const Result plain = Run({"multiplicative", "-f", Write(Varied(3), "plain.png"), Path("plain.bmp")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err.find("metadata"), std::string::npos) << plain.err;

  // A PNG holds one eXIf chunk, from a file read in passes, from standard input, and from a BMP.
  const auto exifChunks = [](const std::vector<std::uint8_t>& png) {
    int count = 0;
    for (std::size_t at = 8; at + 8 <= png.size();) {
      const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                                 std::size_t{png[at + 2]} << 8 | std::size_t{png[at + 3]};
      count += std::string(png.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                           png.begin() + static_cast<std::ptrdiff_t>(at) + 8) == "eXIf";
      at += length + 12;
    }
    return count;
  };
  const std::string jpg = Write(image, "in.jpg");
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "read whole" : "read in passes");
    const Result r = whole ? Run({"multiplicative", "-f", "-", Path("out.png")}, jpg)
                           : Run({"multiplicative", "-f", jpg, Path("out.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::uint8_t> png = test::ReadBytes(Path("out.png"));
    EXPECT_EQ(exifChunks(png), 1);
    EXPECT_NE(Blob(Load(Path("out.png")), "exif-data").find("detint test picture"), std::string::npos);
  }
}

TEST_F(Formats, OutputNamesFormatsAndOptions) {
  const VImage rgb = Varied(3);
  const std::string a = WriteBmpOf(rgb, "a.bmp");
  const std::string b = Write(rgb, "b.jpg");
  fs::create_directories(dir_ / "same");
  fs::create_directories(dir_ / "png");
  ASSERT_EQ(Run({"additive", "--out-dir", Path("same"), a, b}).status, 0);
  ASSERT_EQ(Run({"additive", "--out-dir", Path("png"), "--format", "PNG", a, b}).status, 0);
  const std::map<std::string, std::string> starts = {
      {"same/a.bmp", "BM"}, {"same/b.jpg", "\xFF\xD8"}, {"png/a.png", "\x89PNG"}, {"png/b.png", "\x89PNG"}};
  for (const auto& [name, start] : starts) {
    EXPECT_EQ(test::ReadText(Path(name)).substr(0, start.size()), start) << name;
  }
  // Standard output takes the input's format, or --format.
  ASSERT_EQ(Run({"additive", b, "-", "--format", "png"}).status, 0);
  EXPECT_EQ(test::ReadText(Path("stdout")).substr(0, 4), "\x89PNG");

  // Without an extension to go by, an output keeps the format of its input's content, whether
  // the input is named without one, read whole or in passes, or comes from standard input.
  fs::copy_file(b, Path("photo"));
  const std::string tiff = Write(rgb, "scan.tif");
  fs::copy_file(tiff, Path("scan"));
  const std::string webp = Write(rgb, "web.webp");
  fs::create_directories(dir_ / "kept");
  ASSERT_EQ(Run({"additive", "--out-dir", Path("kept"), Path("photo"), Path("scan")}).status, 0);
  ASSERT_EQ(Run({"additive", Path("scan"), Path("scan-fixed")}).status, 0);
  const std::map<std::string, std::string> kept = {
      {"kept/photo", "\xFF\xD8"}, {"kept/scan", "II*"}, {"scan-fixed", "II*"}};
  for (const auto& [name, start] : kept) {
    EXPECT_EQ(test::ReadText(Path(name)).substr(0, start.size()), start) << name;
  }
  const std::pair<std::string, std::string> streams[] = {{b, "\xFF\xD8"}, {tiff, "II*"}, {webp, "RIFF"}, {a, "BM"}};
  for (const auto& [in, start] : streams) {
    ASSERT_EQ(Run({"additive", in, "-"}).status, 0) << in;
    EXPECT_EQ(test::ReadText(Path("stdout")).substr(0, start.size()), start) << in;
    ASSERT_EQ(Run({"additive", "-", "-"}, in).status, 0) << in;
    EXPECT_EQ(test::ReadText(Path("stdout")).substr(0, start.size()), start) << in;
  }

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case refused[] = {
      {{"additive", a, Path("x.gif")}, "unknown picture format \".gif\""},
      {{"additive", "--out-dir", Path("png"), "--format", "gif", a}, "--format is bmp, png"},
      {{"additive", a, Path("x.png"), "--format", "jpg"}, "--format does not apply"},
      {{"additive", a, Path("x.jpg"), "--quality", "0"}, "--quality takes a whole number from 1 to 100"},
      {{"additive", a, Path("x.jpg"), "--quality", "101"}, "--quality takes a whole number from 1 to 100"},
      {{"additive", a, Path("x.jpg"), "--quality", "9x"}, "--quality takes a whole number from 1 to 100"},
      {{"additive", a, Path("x.jpg"), "--jobs", "0"}, "--jobs takes a whole number from 1 to 64"},
      {{"detect", a, "--quality", "90"}, "--quality does not apply"},
      {{"detect", a, "--format", "png"}, "--format does not apply"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.message);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("x.gif")) || fs::exists(Path("x.png")) || fs::exists(Path("x.jpg")));
  }
}

// Pictures that libvips (or a library behind it) would decode, but detint does not read, fail
// from a file and from standard input alike, with nothing written; GIF is read.
TEST_F(Formats, OnlyTheFormatsDetintNamesAreRead) {
  const VImage rgb = Varied(3);
  Write(rgb, "in.ppm");
  Write(rgb, "in.v");
  std::ofstream(Path("in.svg")) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                                   "<rect width=\"40\" height=\"30\" fill=\"orange\"/></svg>\n";
  std::ofstream(Path("in.txt")) << std::string(300, 'x');
  const struct {
    const char* file;
    const char* named;
  } cases[] = {
      {"in.ppm", "it looks like a portable pixmap"},
      {"in.v", "it looks like the VIPS format"},
      {"in.svg", "it looks like SVG"},
      {"in.txt", "unknown content"},
  };
  for (const auto& c : cases) {
    for (const bool stream : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (stream ? " on standard input" : " as a file"));
      const Result r = stream ? Run({"additive", "-", Path("out.png")}, Path(c.file))
                              : Run({"additive", Path(c.file), Path("out.png")});
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("not a picture format detint reads: " + std::string(c.named)), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(Path("out.png")));
    }
  }
  Write(rgb, "in.gif");
  EXPECT_EQ(Run({"detect", Path("in.gif")}).status, 0);
  // A device that never ends is refused by its first bytes, not read until memory runs out.
  const Result zero = Run({"detect", "/dev/zero"});
  EXPECT_EQ(zero.status, 1);
  EXPECT_NE(zero.err.find("/dev/zero: not a picture format detint reads: unknown content"), std::string::npos)
      << zero.err;
}

// A picture of samples or colours detint does not correct is refused with its real reason, read
// in passes or whole.
TEST_F(Formats, PicturesDetintDoesNotCorrectNameWhy) {
  const VImage rgb = Varied(3);
  Write(rgb.cast(VIPS_FORMAT_SHORT), "signed16.tif");
  Write(rgb.cast(VIPS_FORMAT_CHAR), "signed8.tif");
  Write(rgb.cast(VIPS_FORMAT_FLOAT), "float.tif");
  Write(rgb.colourspace(VIPS_INTERPRETATION_LABS), "lab16.tif");
  Write(rgb.colourspace(VIPS_INTERPRETATION_CMYK), "cmyk.tif");
  // Uncompressed samples marked as YCbCr: libvips would read them as they are, as R, G and B.
  std::vector<std::uint8_t> ycbcr = test::ReadBytes(Write(rgb, "rgb.tif"));
  ASSERT_EQ(ycbcr[0], 'I') << "a little-endian TIFF";
  const std::size_t directory = ycbcr[4] | ycbcr[5] << 8 | ycbcr[6] << 16 | std::size_t{ycbcr[7]} << 24;
  bool marked = false;
  for (std::size_t k = 0, n = ycbcr[directory] | ycbcr[directory + 1] << 8; k < n; ++k) {
    std::uint8_t* entry = &ycbcr[directory + 2 + 12 * k];
    if ((entry[0] | entry[1] << 8) == 262) {  // PhotometricInterpretation: 2 RGB, 6 YCbCr
      entry[8] = 6;
      marked = true;
    }
  }
  ASSERT_TRUE(marked);
  test::WriteBytes(Path("ycbcr.tif"), ycbcr);
  // YCbCr that is JPEG-compressed, which libtiff turns into RGB, is read.
  const std::string jpegTiff =
      Write(rgb, "jpeg.tif", VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_JPEG));
  EXPECT_EQ(Run({"detect", jpegTiff}).status, 0);
  EXPECT_EQ(Run({"detect", "-"}, jpegTiff).status, 0);
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"signed16.tif", "signed samples are not supported; only unsigned samples of 8 or 16 bits"},
      {"signed8.tif", "signed samples are not supported; only unsigned samples of 8 or 16 bits"},
      {"float.tif", "floating-point samples are not supported; only unsigned samples of 8 or 16 bits"},
      {"lab16.tif", "CIE colour pictures (Lab, XYZ) are not supported; only grey and RGB"},
      {"cmyk.tif", "CMYK pictures are not supported; only grey and RGB"},
      {"ycbcr.tif", "YCbCr TIFF pictures are read only when JPEG-compressed"},
  };
  for (const auto& c : cases) {
    for (const bool whole : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (whole ? " read whole" : " read in passes"));
      const Result r = whole ? Run({"additive", "-", Path("out.png")}, Path(c.file))
                             : Run({"additive", Path(c.file), Path("out.png")});
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(Path("out.png")));
    }
  }
}

// Damaged data is a failure with the decoder's reason, read in passes or whole, never a picture
// of made-up rows: JPEG's corrupt entropy data included, which libjpeg reports only as a warning.
TEST_F(Formats, DamagedDataFailsWithTheDecodersReason) {
  // Noise compresses badly: its JPEG is long enough to cut inside the entropy data. Seeded, so
  // that every run cuts the same file at the same place.
  const auto seeded = [](int seed) { return VImage::gaussnoise(200, 150, VImage::option()->set("seed", seed)); };
  const VImage noise = (seeded(1) * seeded(2).linear(0.0, 1.0))
                           .bandjoin(seeded(3))
                           .bandjoin(seeded(4))
                           .cast(VIPS_FORMAT_UCHAR)
                           .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  const std::vector<std::uint8_t> jpeg = test::ReadBytes(Write(noise, "noise.jpg"));
  const std::vector<std::uint8_t> png = test::ReadBytes(Write(noise, "noise.png"));
  const std::vector<std::uint8_t> tiff = test::ReadBytes(
      Write(noise, "noise.tif", VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE)));
  const std::vector<std::uint8_t> webp = test::ReadBytes(Write(noise, "noise.webp"));
  const std::vector<std::uint8_t> gif = test::ReadBytes(Write(noise, "noise.gif"));
  // The GIF's screen and first frame made ten times as wide and high as its data: a decoder fills
  // the frame's rest with the background.
  std::vector<std::uint8_t> tall = gif;
  std::size_t at = 13 + ((tall[10] & 0x80) != 0 ? 3 * (std::size_t{2} << (tall[10] & 7)) : 0);
  while (tall[at] == 0x21) {  // an extension before the frame: its label, then blocks up to an empty one
    at += 2;
    while (tall[at] != 0) at += tall[at] + 1;
    ++at;
  }
  ASSERT_EQ(tall[at], 0x2c) << "the first frame's descriptor";
  // Little-endian width and height: the screen's at 6, the frame's after its place.
  for (const std::size_t size : {std::size_t{6}, at + 5}) {
    const std::uint8_t sides[] = {2000 & 0xff, 2000 >> 8, 1500 & 0xff, 1500 >> 8};
    std::copy(std::begin(sides), std::end(sides), tall.begin() + static_cast<std::ptrdiff_t>(size));
  }
  ASSERT_GT(jpeg.size(), 2000u);
  const auto bytes = [](std::vector<std::uint8_t> start, std::vector<std::uint8_t> end) {
    start.insert(start.end(), end.begin(), end.end());
    return start;
  };
  const std::vector<std::uint8_t> eoi = {0xff, 0xd9};
  std::vector<std::uint8_t> ones;  // one bits, each 0xff byte stuffed with a zero as in entropy data
  for (int k = 0; k < 32; ++k) ones.insert(ones.end(), {0xff, 0x00});
  const struct {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* reason;
  } cases[] = {
      // Cut in its entropy data, with the end marker put back.
      {"cut.jpg", bytes({jpeg.begin(), jpeg.begin() + 900}, eoi), "Corrupt JPEG data: premature end of data segment"},
      // A run of one bits in the entropy data: no Huffman code is all ones.
      {"ones.jpg",
       bytes(bytes({jpeg.begin(), jpeg.begin() + jpeg.size() / 2}, ones),
             {jpeg.begin() + jpeg.size() / 2 + 64, jpeg.end()}),
       "Corrupt JPEG data: bad Huffman code"},
      {"cut.png", {png.begin(), png.begin() + png.size() * 2 / 3}, "cannot read the picture: "},
      {"flipped.png", bytes({png.begin(), png.begin() + png.size() / 2}, {png.begin() + png.size() / 2 + 1, png.end()}),
       "cannot read the picture: "},
      {"cut.tif", {tiff.begin(), tiff.begin() + tiff.size() * 2 / 3}, "cannot read the picture: "},
      // Files that end before the size their headers give fail there, before any row is made up.
      {"cut.webp", {webp.begin(), webp.begin() + webp.size() * 2 / 3}, "cannot read the picture: "},
      {"cut.gif", {gif.begin(), gif.begin() + gif.size() * 2 / 3}, "Unexpected end of GIF source data"},
      {"short.gif", tall, "the data of the GIF's first frame ends after 30000 of its 2000 x 1500 pixels"},
  };
  for (const auto& c : cases) {
    test::WriteBytes(Path(c.name), c.file);
    for (const bool whole : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (whole ? " read whole" : " read in passes"));
      const Result r = whole ? Run({"additive", "-", Path("out.png")}, Path(c.name))
                             : Run({"additive", Path(c.name), Path("out.png")});
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(Path("out.png")));
      EXPECT_EQ(Run({"detect", Path(c.name)}).status, 1);
    }
  }
  EXPECT_EQ(Run({"additive", Path("noise.jpg"), Path("out.jpg")}).status, 0);
  EXPECT_EQ(Run({"detect", Path("noise.gif")}).status, 0);
}

// What a picture may cost is checked from its header, before it is decoded: its pixels against
// --max-pixels in every format, read in passes or whole, and the memory a picture read whole takes
// against what the process has left.
TEST_F(Formats, PicturesBeyondTheLimitsAreRefusedBeforeDecoding) {
  const VImage rgb = Varied(3);
  WriteBmpOf(rgb, "in.bmp");
  for (const char* name : {"in.png", "in.jpg", "in.tif", "in.webp", "in.gif"}) Write(rgb, name);
  for (const char* name : {"in.bmp", "in.png", "in.jpg", "in.tif", "in.webp", "in.gif"}) {
    for (const bool whole : {false, true}) {
      SCOPED_TRACE(std::string(name) + (whole ? " read whole" : " read in passes"));
      const auto run = [&](const char* limit) {
        return whole ? Run({"additive", "-f", "--max-pixels", limit, "-", Path("out.png")}, Path(name))
                     : Run({"additive", "-f", "--max-pixels", limit, Path(name), Path("out.png")});
      };
      fs::remove(Path("out.png"));
      const Result r = run("1199");
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("the picture is 40 x 30 pixels, more than the 1199 pixels a picture may have"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(fs::exists(Path("out.png")));
      EXPECT_EQ(run("1200").status, 0);
    }
  }
  EXPECT_EQ(Run({"detect", "--max-pixels", "0", Path("in.png")}).status, 2);

  // A JPEG whose header claims 40000 x 40000 pixels, 4.5 GiB of samples, and holds a few rows,
  // read whole by a process limited to 3 GB of address space.
  std::vector<std::uint8_t> claim = test::ReadBytes(Path("in.jpg"));
  const std::uint8_t marker[] = {0xff, 0xc0};  // the start of a baseline frame, with its size
  const auto sof = std::search(claim.begin(), claim.end(), std::begin(marker), std::end(marker));
  ASSERT_NE(sof, claim.end());
  const std::size_t at = static_cast<std::size_t>(sof - claim.begin());
  for (const std::size_t side : {at + 5, at + 7}) {
    claim[side] = 40000 >> 8;
    claim[side + 1] = 40000 & 0xff;
  }
  test::WriteBytes(Path("claim.jpg"), claim);
  fs::remove(Path("out.png"));
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
  const auto limited = [&](const std::string& out) {
    const std::string command = "ulimit -v 3000000; LANGUAGE= LC_ALL=C '" DETINT_CLI "' additive - '" + Path(out) +
                                "' <'" + Path("claim.jpg") + "' 2>'" + Path("err") + "'";
    const int raw = std::system(("bash -c \"" + command + "\"").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
    EXPECT_FALSE(fs::exists(Path(out)));
    return test::ReadText(Path("err"));
  };
  // Into a BMP file the picture is read whole, and refused before it is decoded.
  std::string err = limited("out.bmp");
  EXPECT_NE(err.find("-: the picture is 40000 x 40000 pixels: read whole it takes 4.5 GiB of memory, more than the "),
            std::string::npos)
      << err;
  // Into a PNG file standard input is read in passes, a few rows at a time, as a file is: the
  // picture fails where its data ends, not for want of memory.
  err = limited("out.png");
  EXPECT_NE(err.find("-: cannot read the picture: "), std::string::npos) << err;
  EXPECT_EQ(err.find("of memory"), std::string::npos) << err;
}

// A lossless WebP of 38 bytes can hold 16383 x 16383 pixels of one colour. libwebp decodes a frame
// at once, into 32-bit pixels of its own besides libvips' frame, even for the passes of detect:
// that memory is checked before anything is decoded, as a whole read's is.
TEST_F(Formats, AWebpIsCheckedForTheMemoryItsDecoderTakes) {
  std::vector<std::uint8_t> webp = test::ReadBytes(
      Write(Varied(3).crop(0, 0, 1, 1), "one.webp", VImage::option()->set("lossless", true)->set("strip", true)));
  const auto find = [&](const char* name) {
    const auto at = std::search(webp.begin(), webp.end(), name, name + 4);
    return at == webp.end() ? std::string::npos : static_cast<std::size_t>(at - webp.begin());
  };
  const std::size_t vp8l = find("VP8L");
  ASSERT_NE(vp8l, std::string::npos);
  ASSERT_EQ(webp[vp8l + 8], 0x2f) << "a lossless bitstream's signature";
  // Width - 1 and height - 1 in 14 bits each, after the signature; in the extended header, 24 bits each.
  std::uint32_t bits =
      webp[vp8l + 9] | webp[vp8l + 10] << 8 | webp[vp8l + 11] << 16 | std::uint32_t{webp[vp8l + 12]} << 24;
  bits = (bits & ~((1u << 28) - 1)) | 16382u | 16382u << 14;
  for (int k = 0; k < 4; ++k) webp[vp8l + 9 + k] = static_cast<std::uint8_t>(bits >> 8 * k);
  if (const std::size_t vp8x = find("VP8X"); vp8x != std::string::npos) {
    for (const std::size_t side : {vp8x + 12, vp8x + 15}) {
      webp[side] = 16382 & 0xff;
      webp[side + 1] = 16382 >> 8;
      webp[side + 2] = 0;
    }
  }
  test::WriteBytes(Path("claims.webp"), webp);
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "read whole" : "read in passes");
    const std::string command = "ulimit -v 3000000; LANGUAGE= LC_ALL=C '" DETINT_CLI "' detect " +
                                (whole ? "- <'" + Path("claims.webp") + "'" : "'" + Path("claims.webp") + "'") +
                                " 2>'" + Path("err") + "'";
    const int raw = std::system(("bash -c \"" + command + "\" >/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
    const std::string err = test::ReadText(Path("err"));
    EXPECT_NE(err.find("the picture is 16383 x 16383 pixels: read whole it takes "), std::string::npos) << err;
  }
}

// A photo-sized JPEG (3000 x 2000, 18 MB of samples) is corrected with detected points by a process
// limited to 600 MB of address space as without the limit. Each of libvips' threads used to take a
// malloc arena of its own, 64 MiB of address space, and the process died in glib's own
// out-of-memory report.
TEST_F(Formats, APhotoIsCorrectedUnderALimitOfTheAddressSpace) {
  const VImage noise =
      VImage::gaussnoise(3000, 2000, VImage::option()->set("mean", 128.0)->set("sigma", 40.0)).cast(VIPS_FORMAT_UCHAR);
  const VImage photo = noise.bandjoin(noise.rot180())
                           .bandjoin(noise.fliphor())
                           .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  Write(photo, "photo.jpg", VImage::option()->set("Q", 92));
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
  const auto correct = [&](const std::string& limit, const std::string& out) {
    const std::string command = limit + "LANGUAGE= LC_ALL=C '" DETINT_CLI "' additive -q '" + Path("photo.jpg") +
                                "' '" + Path(out) + "' 2>'" + Path("err") + "'";
    const int raw = std::system(("bash -c \"" + command + "\"").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << test::ReadText(Path("err"));
  };
  correct("", "free.jpg");
  correct("ulimit -v 600000; ", "limited.jpg");
  EXPECT_EQ(test::ReadBytes(Path("limited.jpg")), test::ReadBytes(Path("free.jpg")));
}

// A copy of the program away from its libvips module still corrects BMP files, and says why it
// reads no other picture.
TEST_F(Formats, WithoutItsModuleTheProgramStillCorrectsBmp) {
  const std::string program = Path("detint-cli");
  fs::copy_file(DETINT_CLI, program);
  const std::string command = "LANGUAGE= LC_ALL=C '" + program + "' additive ";
  WriteBmpOf(Varied(3), "in.bmp");
  Write(Varied(3), "in.png");
  EXPECT_EQ(std::system((command + "'" + Path("in.bmp") + "' '" + Path("out.bmp") + "' >/dev/null").c_str()), 0);
  EXPECT_TRUE(fs::exists(Path("out.bmp")));
  const int status = std::system(
      (command + "'" + Path("in.png") + "' '" + Path("out.png") + "' >/dev/null 2>'" + Path("err") + "'").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(test::ReadText(Path("err")).find("PNG, JPEG, TIFF and WebP need libvips, which could not be loaded"),
            std::string::npos)
      << test::ReadText(Path("err"));
  EXPECT_FALSE(fs::exists(Path("out.png")));
}

TEST_F(Formats, JobsGiveTheSameFilesAndResultsInInputOrder) {
  std::vector<std::string> inputs;
  for (int k = 0; k < 6; ++k) {
    const VImage image = Varied(k % 4 + 1).linear(1.0, 3.0 * k).cast(VIPS_FORMAT_UCHAR);
    static const char* const kTypes[] = {"png", "jpg", "tif", "webp"};
    inputs.push_back(Write(image, "in" + std::to_string(k) + "." + kTypes[k % 4]));
  }
  // Damaged files among them (a PNG of garbage after its signature, a JPEG cut in half) and a
  // 16-bit PNG, which is corrected with the others.
  test::WriteBytes(Path("corrupt.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3, 4, 5, 6, 7, 8});
  const std::string jpeg = test::ReadText(Write(Varied(3), "whole.jpg"));
  test::WriteBytes(Path("cut.jpg"), std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
  Write(Varied(3)
            .cast(VIPS_FORMAT_USHORT)
            .linear(256.0, 0.0)
            .cast(VIPS_FORMAT_USHORT)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16)),
        "deep.png");
  inputs.insert(inputs.begin() + 2, Path("corrupt.png"));
  inputs.insert(inputs.begin() + 5, Path("cut.jpg"));
  inputs.push_back(Path("deep.png"));
  WriteBmpOf(Varied(3), "last.bmp");
  inputs.push_back(Path("last.bmp"));

  std::map<std::string, std::map<std::string, std::string>> files;
  std::map<std::string, Result> results;
  for (const char* jobs : {"1", "2", "4"}) {
    for (const char* json : {"", "--json"}) {
      SCOPED_TRACE(std::string(jobs) + json);
      fs::remove_all(dir_ / "out");
      fs::create_directories(dir_ / "out");
      std::vector<std::string> args = {"additive", "--out-dir", Path("out"), "--jobs", jobs};
      if (*json) args.push_back(json);
      const Result r = Run(Args(args, inputs));
      EXPECT_EQ(r.status, 1);
      for (const char* name : {"corrupt.png", "cut.jpg"}) {
        EXPECT_NE(r.err.find(Path(name) + ": cannot read the picture: "), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir_ / "out" / name));
      }
      EXPECT_TRUE(fs::exists(dir_ / "out" / "deep.png"));
      EXPECT_EQ(fs::exists(dir_ / "out" / "last.bmp"), true);
      std::map<std::string, std::string> written;
      for (const auto& e : fs::directory_iterator(dir_ / "out"))
        written[e.path().filename()] = test::ReadText(e.path());
      EXPECT_EQ(written.size(), 8u);
      if (!files.count(json)) {
        files[json] = written;
        results[json] = r;
      } else {
        EXPECT_TRUE(written == files[json]);
        EXPECT_EQ(r.out, results[json].out);
        EXPECT_EQ(r.err, results[json].err);
      }
    }
  }
}

// With typed points a damaged file is found only while the output is written: it still fails as
// a file read whole does, naming the input, and a picture the output format cannot hold names the
// output. Nothing is written for either.
TEST_F(Formats, AFailureWhileWritingNamesTheFileAtFault) {
  const std::string jpeg = test::ReadText(Write(Varied(3), "whole.jpg"));
  test::WriteBytes(Path("cut.jpg"), std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
  std::vector<std::uint8_t> png =
      test::ReadBytes(Write(Varied(3), "whole.png", VImage::option()->set("compression", 0)));
  for (std::size_t k = png.size() / 2; k < png.size() / 2 + 64; ++k) png[k] = 'x';  // inside the pixel data
  test::WriteBytes(Path("garbled.png"), png);
  Write(VImage::black(16400, 2, VImage::option()->set("bands", 3)), "wide.png");  // wider than WebP holds
  struct Case {
    const char* in;
    const char* out;
    bool inputAtFault;
  };
  const Case cases[] = {
      {"cut.jpg", "out.jpg", true}, {"garbled.png", "out.png", true}, {"wide.png", "out.webp", false}};
  for (const Case& c : cases) {
    // Read in passes from the file, and whole from standard input.
    for (const std::string& input : {Path(c.in), std::string("-")}) {
      SCOPED_TRACE(input);
      const Result r = Run(Args(kTypedPoints, {"additive", input, Path(c.out)}), Path(c.in));
      EXPECT_EQ(r.status, 1);
      const std::string message =
          c.inputAtFault ? input + ": cannot read the picture: " : Path(c.out) + ": cannot write the picture: ";
      EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
      // The estimate is shown for a picture that was read.
      EXPECT_EQ(r.out.find("transparency") != std::string::npos, !c.inputAtFault) << r.out;
      EXPECT_FALSE(fs::exists(Path(c.out)));
    }
  }
}

// 16-bit pictures.

// A 40 x 30 16-bit picture of varied samples (few of them multiples of 257), bands 1 to 4.
VImage Varied16(int bands) {
  std::vector<std::uint16_t> samples;
  for (int j = 0; j < 30; ++j) {
    for (int i = 0; i < 40; ++i) {
      const int values[4] = {3000 + i * 1500 + j, 2000 + j * 2000 + i * 3, 1000 + (i * j * 1777) % 60000,
                             (i * 4099 + j * 7919) % 65536};
      for (int b = 0; b < bands; ++b)
        samples.push_back(static_cast<std::uint16_t>(values[bands <= 2 && b == 1 ? 3 : b]));
    }
  }
  const VipsInterpretation kind = bands <= 2 ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16;
  return VImage::new_from_memory(samples.data(), samples.size() * 2, 40, 30, bands, VIPS_FORMAT_USHORT)
      .copy(VImage::option()->set("interpretation", kind))
      .copy_memory();
}

// An 8-bit picture widened to 16 bits, each level L to the sample 257 x L.
VImage Widened(const VImage& image) {
  return image.cast(VIPS_FORMAT_USHORT)
      .linear(257.0, 0.0)
      .cast(VIPS_FORMAT_USHORT)
      .copy(VImage::option()->set("interpretation",
                                  image.bands() <= 2 ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16));
}

// The per-channel maxima and minima of samples with `bands` per pixel, alpha ignored.
template <class Sample>
TPoints Bounds(const std::vector<Sample>& samples, int bands) {
  const int colours = bands <= 2 ? 1 : 3;
  int high[3] = {0, 0, 0}, low[3] = {65535, 65535, 65535};
  for (std::size_t p = 0; p < samples.size(); p += bands) {
    for (int c = 0; c < 3; ++c) {
      const int s = samples[p + (colours == 1 ? 0 : c)];
      high[c] = std::max(high[c], s);
      low[c] = std::min(low[c], s);
    }
  }
  return {high[0], high[1], high[2], low[0], low[1], low[2]};
}

// The RGB(A) samples the colour core's 16-bit table makes of a picture's samples.
std::vector<std::uint16_t> Mapped16(const std::vector<std::uint16_t>& samples, int bands, const TSampleTable16& t) {
  std::vector<std::uint16_t> result;
  for (std::size_t p = 0; p < samples.size(); p += bands) {
    for (int c = 0; c < 3; ++c) result.push_back(t.map[c][samples[p + (bands <= 2 ? 0 : c)]]);
    if (bands == 2 || bands == 4) result.push_back(samples[p + bands - 1]);
  }
  return result;
}

TSampleTable16 Table16(const std::string& command, const TPoints& samples, TTransferModel model) {
  if (command == "additive")
    return BuildAdditiveTable16(EstimateAdditive(samples, model, test::kDisplay, kScale16), model, test::kDisplay);
  return BuildMultiplicativeTable16(EstimateMultiplicative(samples, model, test::kDisplay, kScale16), model,
                                    test::kDisplay);
}

std::string Triple(int a, int b, int c) {
  return "[" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "]";
}

// The text of a JSON field of a line, up to its end (a triple's closing bracket).
std::string Field(const std::string& json, const std::string& key) {
  const std::size_t start = json.find("\"" + key + "\":");
  if (start == std::string::npos) return "(no " + key + ")";
  const std::size_t value = start + key.size() + 3;
  return json.substr(value, json.find(']', value) + 1 - value);
}

TEST_F(Formats, SixteenBitPicturesAreCorrectedSampleForSample) {
  struct Case {
    const char* ext;
    const char* command;
    int bands;
  };
  const Case cases[] = {
      {"png", "additive", 3}, {"tif", "multiplicative", 3}, {"png", "multiplicative", 4},
      {"tif", "additive", 1}, {"png", "additive", 2},       {"tif", "additive", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + " " + c.command + " " + std::to_string(c.bands) + " bands");
    const VImage image = Varied16(c.bands);
    const std::string in = Write(image, std::string("in.") + c.ext);
    const std::string out = Path(std::string("out.") + c.ext);
    const Result r = Run({c.command, "--force", "--json", in, out});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::uint16_t> samples = test::SamplesOf<std::uint16_t>(image);
    const TPoints p = Bounds(samples, c.bands);
    EXPECT_NE(r.out.find("\"depth\":16,\"white\":" + Triple(p.BR, p.BG, p.BB)), std::string::npos) << r.out;
    EXPECT_EQ(Field(r.out, "black"), Triple(p.DR, p.DG, p.DB));
    const VImage result = Load(out);
    EXPECT_EQ(result.format(), VIPS_FORMAT_USHORT);
    EXPECT_EQ(result.bands(), c.bands == 2 || c.bands == 4 ? 4 : 3);
    EXPECT_TRUE(test::SamplesOf<std::uint16_t>(result) == Mapped16(samples, c.bands, Table16(c.command, p, tmSRGB)));
  }
}

// A batch builds each estimate's 16-bit table once: pictures with other points still get their
// own table, and pictures with the same typed points the same one.
TEST_F(Formats, SixteenBitBatchesGiveEachPictureItsOwnEstimatesTable) {
  const VImage first = Varied16(3);
  const VImage second = first.linear(0.5, 1000.0).cast(VIPS_FORMAT_USHORT).copy_memory();
  const std::string ins[] = {Write(first, "a.tif"), Write(second, "b.png"), Write(first, "c.tif")};
  const VImage pictures[] = {first, second, first};
  for (const char* command : {"additive", "multiplicative"}) {
    for (const bool typed : {false, true}) {
      SCOPED_TRACE(std::string(command) + (typed ? " typed" : " detected"));
      fs::remove_all(Path("out"));
      fs::create_directory(Path("out"));
      std::vector<std::string> args = {command,     "--force", "--jobs", "1",   "--out-dir",
                                       Path("out"), ins[0],    ins[1],   ins[2]};
      // The multiplicative estimate takes the white point alone.
      const bool additive = command == std::string("additive");
      if (typed) args.insert(args.end(), {"--white", "230,220,200"});
      if (typed && additive) args.insert(args.end(), {"--black", "60,50,40"});
      const Result r = Run(args);
      ASSERT_EQ(r.status, 0) << r.err;
      const char* outs[] = {"out/a.tif", "out/b.png", "out/c.tif"};
      for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(outs[k]);
        const std::vector<std::uint16_t> samples = test::SamplesOf<std::uint16_t>(pictures[k]);
        TPoints p = Bounds(samples, 3);
        if (typed)
          p = {230 * 257,
               220 * 257,
               200 * 257,
               additive ? 60 * 257 : p.DR,
               additive ? 50 * 257 : p.DG,
               additive ? 40 * 257 : p.DB};
        EXPECT_TRUE(test::SamplesOf<std::uint16_t>(Load(Path(outs[k]))) ==
                    Mapped16(samples, 3, Table16(command, p, tmSRGB)));
      }
    }
  }
}

// Colour and alpha alike are rounded to 8 bits from the 16-bit result, grey made RGB.
TEST_F(Formats, SixteenBitResultsInEightBitFormatsAreReduced) {
  for (const int bands : {3, 4, 2}) {
    SCOPED_TRACE(std::to_string(bands) + " bands");
    const VImage image = Varied16(bands);
    const std::string in = Write(image, "in.png");
    Result r = Run({"multiplicative", "--force", in, Path("out.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("depth         16-bit"), std::string::npos) << r.out;
    const std::vector<std::uint16_t> deep = test::SamplesOf<std::uint16_t>(Load(Path("out.png")));
    std::vector<std::uint8_t> reduced;
    for (std::uint16_t s : deep) reduced.push_back(static_cast<std::uint8_t>((s + 128) / 257));
    // BMP holds no transparency: only WebP keeps the alpha.
    const std::vector<const char*> names =
        bands % 2 == 0 ? std::vector<const char*>{"out.webp"} : std::vector<const char*>{"out.bmp", "out.webp"};
    for (const char* name : names) {
      SCOPED_TRACE(name);
      r = Run({"multiplicative", "--force", in, Path(name)});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("written with 8 bits per sample"), std::string::npos) << r.out;
      const VImage result = Load(Path(name));
      EXPECT_EQ(result.format(), VIPS_FORMAT_UCHAR);
      EXPECT_TRUE(test::SamplesOf<std::uint8_t>(result) == reduced);
    }
  }
}

TEST_F(Formats, EightBitPictureWidenedTo16BitsGivesTheSameLevels) {
  struct Case {
    const char* command;
    const char* model;
    int bands;
  };
  const Case cases[] = {
      {"additive", "srgb", 3},
      {"multiplicative", "srgb", 4},
      {"additive", "gamma", 4},
      {"multiplicative", "gamma", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.model + " " + std::to_string(c.bands) + " bands");
    const VImage narrow = Varied(c.bands);
    const std::string in8 = Write(narrow, "in8.png");
    const std::string in16 = Write(Widened(narrow), "in16.tif");
    const Result r8 = Run({c.command, "--force", "--model", c.model, "--json", in8, Path("out8.png")});
    const Result r16 = Run({c.command, "--force", "--model", c.model, "--json", in16, Path("out16.tif")});
    ASSERT_EQ(r8.status, 0) << r8.err;
    ASSERT_EQ(r16.status, 0) << r16.err;
    EXPECT_EQ(Field(r16.out, "white_levels"), Field(r8.out, "white"));
    EXPECT_EQ(Field(r16.out, "black_levels"), Field(r8.out, "black"));

    // The 8-bit path's real-valued levels, to tell its rounding ties.
    const std::vector<std::uint8_t> levels = test::SamplesOf<std::uint8_t>(narrow);
    const TPoints p = Bounds(levels, c.bands);
    const TTransferModel m = std::string(c.model) == "gamma" ? tmMeasuredGamma : tmSRGB;
    const TDisplayParams& d = test::kDisplay;
    const auto v = [&](int level, TChannel ch) -> Ext {
      const double lum = LevelToLum(level, ch, m, d);
      if (std::string(c.command) == "additive")
        return EncodeLum(CorrectedLightAdditive(lum, ch, EstimateAdditive(p, m, d)), ch, m, d, kScale8);
      return EncodeLum(CorrectedLightMultiplicative(lum, ch, EstimateMultiplicative(p, m, d), m, d), ch, m, d, kScale8);
    };
    std::array<std::array<bool, 256>, 3> tie{};
    for (int ch = 0; ch < 3; ++ch) {
      for (int level = 0; level < 256; ++level) tie[ch][level] = IsTie(v(level, static_cast<TChannel>(ch)));
    }

    const std::vector<std::uint8_t> out8 = test::SamplesOf<std::uint8_t>(Load(Path("out8.png")));
    const std::vector<std::uint16_t> out16 = test::SamplesOf<std::uint16_t>(Load(Path("out16.tif")));
    ASSERT_EQ(out8.size(), out16.size());
    const int channels = c.bands == 4 ? 4 : 3;
    int compared = 0;
    for (std::size_t k = 0; k < out8.size(); ++k) {
      const int ch = static_cast<int>(k % channels);
      const std::size_t pixel = k / channels;
      if (ch < 3 && tie[ch][levels[pixel * c.bands + ch]]) continue;
      ASSERT_EQ((out16[k] + 128) / 257, out8[k]) << "sample " << k;
      ++compared;
    }
    EXPECT_GT(compared, static_cast<int>(out8.size() * 9 / 10));
  }

  // Clipped points are the same pixels' samples.
  const std::string in8 = Write(Varied(3), "clip8.png");
  const std::string in16 = Write(Widened(Varied(3)), "clip16.png");
  const Result r8 = Run({"detect", "--clip", "5", "--json", in8});
  const Result r16 = Run({"detect", "--clip", "5", "--json", in16});
  EXPECT_EQ(Field(r16.out, "white_levels"), Field(r8.out, "white"));
  EXPECT_EQ(Field(r16.out, "black_levels"), Field(r8.out, "black"));
  EXPECT_NE(Field(r16.out, "white"), Field(r8.out, "white"));
}

TEST_F(Formats, TypedPointsAndPresetsOnSixteenBitPictures) {
  const VImage image = Varied16(3);
  const std::vector<std::uint16_t> samples = test::SamplesOf<std::uint16_t>(image);
  const std::string in = Write(image, "in.png");

  // Typed levels stand for 257 times themselves.
  Result r = Run({"additive", "--white", "250,240,230", "--black", "5,6,7", "--json", in, Path("typed.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Field(r.out, "white"), "[64250,61680,59110]");
  EXPECT_EQ(Field(r.out, "black"), "[1285,1542,1799]");
  EXPECT_EQ(Field(r.out, "white_levels"), "[250,240,230]");
  EXPECT_TRUE(test::SamplesOf<std::uint16_t>(Load(Path("typed.png"))) ==
              Mapped16(samples, 3, Table16("additive", TPoints{64250, 61680, 59110, 1285, 1542, 1799}, tmSRGB)));

  // A preset saved from a 16-bit picture keeps its samples and says so.
  r = Run({"additive", "--save-preset", Path("deep.preset"), in, Path("detected.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  const TPoints p = Bounds(samples, 3);
  const std::string preset = test::ReadText(Path("deep.preset"));
  EXPECT_NE(preset.find("depth = 16\n"), std::string::npos) << preset;
  const std::string white = std::to_string(p.BR) + "," + std::to_string(p.BG) + "," + std::to_string(p.BB);
  EXPECT_NE(preset.find("white = " + white + "\n"), std::string::npos) << preset;
  r = Run({"additive", "--preset", Path("deep.preset"), "--json", in, Path("preset.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Field(r.out, "white"), "[" + white + "]");
  EXPECT_NE(r.out.find("\"white_detected\":false"), std::string::npos) << r.out;
  EXPECT_EQ(test::ReadText(Path("preset.png")), test::ReadText(Path("detected.png")));
  // On an 8-bit picture its samples are rounded to levels.
  r = Run({"additive", "--preset", Path("deep.preset"), "--json", Write(Varied(3), "narrow.png"), Path("n.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Field(r.out, "white"), Triple((p.BR * 2 + 257) / 514, (p.BG * 2 + 257) / 514, (p.BB * 2 + 257) / 514));

  // A preset saved from an 8-bit picture holds levels, as presets always did.
  r = Run({"additive", "--save-preset", Path("narrow.preset"), Path("narrow.png"), Path("n2.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::ReadText(Path("narrow.preset")).find("depth"), std::string::npos);
  const TPoints q = Bounds(test::SamplesOf<std::uint8_t>(Varied(3)), 3);
  r = Run({"additive", "--preset", Path("narrow.preset"), "--json", in, Path("levels.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Field(r.out, "white"), Triple(257 * q.BR, 257 * q.BG, 257 * q.BB));
  EXPECT_EQ(Field(r.out, "black"), Triple(257 * q.DR, 257 * q.DG, 257 * q.DB));
}

// A file is read in passes, a few rows at a time; the same bytes from standard input are read
// whole. Both give the same file and the same results.
// A palette PNG corrected into a PNG is its file with the colours of its table corrected: the same
// size, the same chunks but the table, and the pixels of the picture corrected as RGB.
TEST_F(Formats, APalettePngKeepsItsPaletteWithEachColourCorrected) {
  // The chunks of a PNG file: type and the bytes of the whole chunk.
  const auto chunks = [](const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> list;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
      const std::size_t length = std::size_t{p[0]} << 24 | std::size_t{p[1]} << 16 | std::size_t{p[2]} << 8 | p[3];
      list.emplace_back(bytes.substr(at + 4, 4), bytes.substr(at, 12 + length));
      at += 12 + length;
    }
    return list;
  };
  const struct {
    const char* name;
    int bands;
    int bitdepth;
  } cases[] = {{"rgb8", 3, 8}, {"rgba8", 4, 8}, {"rgb4", 3, 4}, {"rgba2", 4, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in =
        Write(Varied(c.bands), std::string(c.name) + ".png",
              VImage::option()->set("palette", true)->set("bitdepth", c.bitdepth)->set("dither", 0.0));
    const std::string original = test::ReadText(in);
    ASSERT_EQ(original[25], 3) << "not a palette PNG";
    for (const char* command : {"additive", "multiplicative"}) {
      SCOPED_TRACE(command);
      // Typed points for the additive removal, detected ones for the multiplicative.
      const std::vector<std::string> points =
          command == std::string("additive") ? kTypedPoints : std::vector<std::string>{};
      ASSERT_EQ(Run(Args({command, "-f", in, Path("file.png")}, points)).status, 0);
      ASSERT_EQ(Run(Args({command, "-f", "-", Path("whole.png")}, points), in).status, 0);
      const std::string corrected = test::ReadText(Path("file.png"));
      EXPECT_EQ(corrected.size(), original.size());
      const auto before = chunks(original);
      const auto after = chunks(corrected);
      ASSERT_EQ(after.size(), before.size());
      for (std::size_t k = 0; k < before.size(); ++k) {
        EXPECT_EQ(after[k].first, before[k].first);
        if (before[k].first != "PLTE") {
          EXPECT_EQ(after[k].second, before[k].second) << before[k].first;
        }
      }
      // libvips reads the file, so the table's new CRC is checked as well.
      EXPECT_EQ(Samples(Load(Path("file.png"))).Samples8(), Samples(Load(Path("whole.png"))).Samples8());
    }
  }
  // Into another format the colours are written as they are read, as RGB.
  const std::string in = Write(Varied(3), "to-tiff.png", VImage::option()->set("palette", true));
  ASSERT_EQ(Run(Args({"additive", in, Path("to-tiff.tif")}, kTypedPoints)).status, 0);
  EXPECT_EQ(Load(Path("to-tiff.tif")).bands(), 3);
}

// A palette PNG with a damaged chunk is not copied: the chunk's CRC is checked, and the file goes
// to libvips' decoder, which leaves out an ancillary chunk whose CRC is wrong, as libpng does. The
// output holds no chunk with a wrong CRC, and the same pixels as the undamaged file.
TEST_F(Formats, APalettePngWithABadChunkCrcIsNotCopied) {
  const std::string in = Write(Varied(3), "clean.png", VImage::option()->set("palette", true));
  std::string bytes = test::ReadText(in);
  // A tEXt chunk before IEND, its CRC one bit off.
  const std::string text = "Comment";
  std::string chunk = std::string("\0\0\0", 3) + char(text.size() + 1) + "tEXt" + text + '\0';
  chunk += std::string("\x12\x34\x56\x78", 4);
  bytes.insert(bytes.size() - 12, chunk);
  const std::string damaged = Path("damaged.png");
  test::WriteBytes(damaged, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

  ASSERT_EQ(Run(Args({"additive", in, Path("clean-out.png")}, kTypedPoints)).status, 0);
  const Result r = Run(Args({"additive", damaged, Path("out.png")}, kTypedPoints));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = test::ReadText(Path("out.png"));
  EXPECT_EQ(out.find("tEXt"), std::string::npos);
  EXPECT_EQ(Samples(Load(Path("out.png"))).Samples8(), Samples(Load(Path("clean-out.png"))).Samples8());
  // Every chunk of the output carries its CRC.
  for (std::size_t at = 8; at + 12 <= out.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(out.data() + at);
    const std::size_t length = std::size_t{p[0]} << 24 | std::size_t{p[1]} << 16 | std::size_t{p[2]} << 8 | p[3];
    ASSERT_LE(at + 12 + length, out.size());
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t k = at + 4; k < at + 8 + length; ++k) {
      crc ^= static_cast<unsigned char>(out[k]);
      for (int b = 0; b < 8; ++b) crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    const auto* stored = p + 8 + length;
    EXPECT_EQ(~crc, std::uint32_t{stored[0]} << 24 | std::uint32_t{stored[1]} << 16 | std::uint32_t{stored[2]} << 8 |
                        stored[3])
        << out.substr(at + 4, 4);
    at += 12 + length;
  }
}

// A file of several pages is read as its first page, read whole or in passes, and says so: the
// other pages are not written.
TEST_F(Formats, AFileOfSeveralPagesWarnsThatOnlyItsFirstIsCorrected) {
  const VImage rgb = Varied(3);
  VImage tall = VImage::arrayjoin({rgb, rgb.invert(), rgb}, VImage::option()->set("across", 1)).copy();
  tall.set("page-height", rgb.height());
  const std::string pages = Write(tall, "pages.tif");
  const std::string first = Write(rgb, "first.tif");
  ASSERT_EQ(Run({"additive", first, Path("expected.tif")}).status, 0);
  const std::string warning = "the file holds 3 pages; only the first is corrected and written";
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "read whole" : "read in passes");
    const Result r =
        whole ? Run({"additive", "-f", "-", Path("out.tif")}, pages) : Run({"additive", "-f", pages, Path("out.tif")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    const VImage out = Load(Path("out.tif"));
    EXPECT_EQ(out.get_int("n-pages"), 1);
    EXPECT_EQ(Samples(out).Samples8(), Samples(Load(Path("expected.tif"))).Samples8());
  }
  const Result r = Run({"detect", "--json", pages});
  EXPECT_NE(r.out.find("\"warnings\":[\"the file holds 3 pages; only the first is looked at\"]"), std::string::npos)
      << r.out;
  EXPECT_EQ(Run({"detect", first}).err, "");
}

TEST_F(Formats, FilesReadInPassesGiveThePicturesOfAWholeRead) {
  struct Case {
    const char* name;
    VImage image;
    const char* in;
    const char* out;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"8-bit RGB PNG", Varied(3), "png", "png", {"additive"}},
      {"8-bit grey with alpha to TIFF", Varied(2), "png", "tif", {"multiplicative"}},
      {"8-bit RGBA to JPEG", Varied(4), "tif", "jpg", {"additive", "--clip", "2"}},
      {"8-bit JPEG", Varied(3), "jpg", "jpg", {"additive", "--white", "250,240,230"}},
      {"8-bit WebP to PNG", Varied(3), "webp", "png", {"multiplicative", "--clip", "1"}},
      {"16-bit RGBA TIFF", Varied16(4), "tif", "tif", {"additive", "--white", "250,240,230"}},
      {"16-bit grey to WebP", Varied16(1), "png", "webp", {"multiplicative", "--model", "gamma"}},
      {"16-bit RGB with alpha to PNG", Varied16(4), "png", "png", {"multiplicative", "--clip", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    const std::string in = Write(c.image, std::string("in.") + c.in);
    const std::string out = Path(std::string("out/out.") + c.out);
    const Result whole = Run(Args(c.options, {"--json", "-", out}), in);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string expected = test::ReadText(out);
    // The results name the input "-" there.
    const auto named = [&in](std::string text) {
      for (std::size_t at = text.find(in); at != std::string::npos; at = text.find(in, at))
        text.replace(at, in.size(), "-");
      return text;
    };
    const Result passes = Run(Args(c.options, {"--json", "--force", in, out}));
    EXPECT_EQ(passes.status, 0) << passes.err;
    EXPECT_EQ(named(passes.out), whole.out);
    EXPECT_EQ(named(passes.err), whole.err);
    EXPECT_EQ(test::ReadText(out), expected);
    // Nothing but the output is left in its folder.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "out")) ++files;
    EXPECT_EQ(files, 1);
    EXPECT_EQ(named(Run({"detect", "--clip", "1", in}).out), Run({"detect", "--clip", "1", "-"}, in).out);
  }
}

TEST_F(Formats, AModeratelyLargePictureReplacesTheOutputOrIsWrittenIntoIt) {
  // 2400 x 2400 16-bit RGB samples of a gradient with noise, written as TIFF: more than is held
  // between the passes when the memory available is unknown; held or decoded for each pass, the
  // output is the same.
  constexpr int kSide = 2400;
  static_assert(std::uint64_t{kSide} * kSide * 3 * 2 > formats::TFilePasses::kHoldBytes);
  const VImage base = VImage::black(kSide, kSide, VImage::option()->set("bands", 3));
  const VImage noise = VImage::gaussnoise(kSide, kSide, VImage::option()->set("sigma", 8000.0)->set("mean", 30000.0));
  const VImage image = (base + VImage::xyz(kSide, kSide).extract_band(0) * 12 + noise)
                           .cast(VIPS_FORMAT_USHORT)
                           .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  const std::string in = Write(image, "large.tif");
  test::WriteBytes(Path("streamed.tif"), {1, 2, 3});
  const Result streamed = Run({"additive", "--force", in, Path("streamed.tif")});
  ASSERT_EQ(streamed.status, 0) << streamed.err;
  const Result whole = Run({"additive", "-", Path("whole.tif")}, in);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string expected = test::ReadText(Path("whole.tif"));
  EXPECT_EQ(test::ReadText(Path("streamed.tif")), expected);
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 5);  // the picture, both outputs, stdout and stderr

  // An output with another hard link cannot be replaced by a new file: the picture is written
  // into it in place, so both names show the correction. --stream is still taken, and does nothing.
  test::WriteBytes(Path("held.tif"), {1, 2, 3});
  fs::create_hard_link(Path("held.tif"), Path("other.tif"));
  const Result linked = Run({"additive", "--force", "--stream", in, Path("held.tif")});
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(test::ReadText(Path("held.tif")), expected);
  EXPECT_EQ(test::ReadText(Path("other.tif")), expected);
  EXPECT_EQ(fs::hard_link_count(Path("held.tif")), 2u);
}

// The tag is read from files libvips writes and from hand-made directories in the other byte
// order; what is not a readable TIFF directory gives nothing.
TEST_F(Formats, TheCompressionTagIsReadFromTheFirstDirectory) {
  struct Written {
    const char* compression;
    bool bigtiff;
    int tag;
  };
  const Written written[] = {{"none", false, 1}, {"lzw", false, 5},          {"deflate", false, 8},
                             {"jpeg", false, 7}, {"packbits", false, 32773}, {"zstd", false, 50000},
                             {"lzw", true, 5},   {"none", true, 1}};
  for (const Written& w : written) {
    SCOPED_TRACE(std::string(w.compression) + (w.bigtiff ? " BigTIFF" : ""));
    const std::string path =
        Write(Varied(3), "w.tif", VImage::option()->set("compression", w.compression)->set("bigtiff", w.bigtiff));
    EXPECT_EQ(formats::TiffCompressionTag(path), w.tag);
    EXPECT_EQ(formats::TiffCompressionTag(test::ReadBytes(path)), w.tag);
  }
  // Big-endian, the directory at 8: two entries, the compression a SHORT (LZW) or a LONG (deflate).
  const std::vector<std::uint8_t> shortTag = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2,         //
                                              1,   0,   0, 3,  0, 0, 0, 1, 0, 40, 0, 0,  // width
                                              1,   3,   0, 3,  0, 0, 0, 1, 0, 5,  0, 0};
  const std::vector<std::uint8_t> longTag = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,  //
                                             1,   3,   0, 4,  0, 0, 0, 1, 0, 0, 0, 8};
  const std::vector<std::uint8_t> untagged = {'I', 'I', 42, 0, 8, 0, 0, 0, 1,  0,  //
                                              0,   1,   3,  0, 1, 0, 0, 0, 40, 0, 0, 0};
  EXPECT_EQ(formats::TiffCompressionTag(shortTag), 5);
  EXPECT_EQ(formats::TiffCompressionTag(longTag), 8);
  EXPECT_EQ(formats::TiffCompressionTag(untagged), 1);  // TIFF's default: none
  const std::vector<std::uint8_t> unreadable[] = {
      {},
      {'I', 'I', 42, 0},                                                // no directory offset
      {'I', 'I', 42, 0, 200, 0, 0, 0},                                  // a directory beyond the end
      std::vector<std::uint8_t>(shortTag.begin(), shortTag.end() - 4),  // an entry cut short
      {'I', 'I', 41, 0, 8, 0, 0, 0},                                    // no TIFF version
      {0x89, 'P', 'N', 'G', 13, 10, 26, 10},
  };
  for (const auto& bytes : unreadable) EXPECT_EQ(formats::TiffCompressionTag(bytes), std::nullopt);
}

// A TIFF is written with its original's compression when that is lossless, and with deflate
// otherwise; the file read in passes and the same bytes read whole agree.
TEST_F(Formats, ATiffKeepsItsOriginalsLosslessCompression) {
  struct Case {
    const char* name;
    vips::VOption* options;
    int tag;
  };
  const Case cases[] = {
      {"in.tif", VImage::option()->set("compression", "none"), 1},
      {"in.tif", VImage::option()->set("compression", "lzw"), 5},
      {"in.tif", VImage::option()->set("compression", "zstd"), 50000},
      {"in.tif", VImage::option()->set("compression", "packbits"), 32773},
      {"in.tif", VImage::option()->set("compression", "jpeg"), 8},  // lossy: written lossless
      {"in.png", nullptr, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string in = Write(Varied(3), c.name, c.options);
    ASSERT_EQ(Run(Args(kTypedPoints, {"additive", "-f", in, Path("out.tif")})).status, 0);
    EXPECT_EQ(formats::TiffCompressionTag(Path("out.tif")), c.tag);
    ASSERT_EQ(Run(Args(kTypedPoints, {"additive", "-f", "-", Path("whole.tif")}), in).status, 0);
    EXPECT_EQ(test::ReadBytes(Path("whole.tif")), test::ReadBytes(Path("out.tif")));
  }
}

// A lossless WebP keeps the colour of fully transparent pixels, as every other lossless output
// does, read in passes or whole. The two routes give the same file, its EXIF (here at 72 dpi) included.
TEST_F(Formats, WebpKeepsTheColourUnderTransparentPixels) {
  VImage image =
      Varied(4).copy(VImage::option()->set("xres", 72 / 25.4)->set("yres", 72 / 25.4));  // alpha 0 at 1 pixel in 256
  const std::vector<std::uint8_t> exif = Exif("detint test picture");
  vips_image_set_blob_copy(image.get_image(), "exif-data", exif.data(), exif.size());
  const std::string in = Write(image, "in.png");
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "read whole" : "read in passes");
    const std::string name = whole ? "whole.webp" : "passes.webp";
    const Result r = whole ? Run(Args({"additive", "-f", "-", Path(name)}, kTypedPoints), in)
                           : Run(Args({"additive", "-f", in, Path(name)}, kTypedPoints));
    ASSERT_EQ(r.status, 0) << r.err;
    const VImage out = Load(Path(name));
    ASSERT_EQ(out.bands(), 4);
    EXPECT_TRUE(test::SamePixels(Samples(out), Corrected(Samples(image))));
    EXPECT_EQ(test::SamplesOf<std::uint8_t>(out.extract_band(3)), test::SamplesOf<std::uint8_t>(image.extract_band(3)));
    EXPECT_NE(Blob(out, "exif-data").find("detint test picture"), std::string::npos);
  }
  EXPECT_EQ(test::ReadBytes(Path("whole.webp")), test::ReadBytes(Path("passes.webp")));
}

// libvips' plugin modules (HEIF, PDF, ImageMagick, ...) read no format detint reads: detint-cli
// starts libvips without loading them.
TEST_F(Formats, LibvipsStartsWithoutItsPluginModules) {
  const std::string in = Write(VImage::xyz(8, 4).extract_band(0).cast(VIPS_FORMAT_UCHAR), "in.png");
  const std::string command = "LC_ALL=C LD_DEBUG=files '" DETINT_CLI "' detect '" + in + "' >'" + Path("stdout") +
                              "' 2>'" + Path("stderr") + "' </dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string loaded = test::ReadText(Path("stderr"));
  ASSERT_NE(loaded.find("libvips.so"), std::string::npos) << "the dynamic loader tells nothing:\n" << loaded;
  EXPECT_EQ(loaded.find("vips-modules-"), std::string::npos);
  EXPECT_NE(test::ReadText(Path("stdout")).find("white point"), std::string::npos);
}

}  // namespace
}  // namespace detint
