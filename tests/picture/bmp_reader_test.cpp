// Tests of BMP reading: the fixtures of golden/, hostile headers, run-length streams, open errors.
#include "picture/bmp_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "files.h"
#include "messages.h"
#include "picture/bmp_format.h"
#include "picture/bmp_writer.h"
#include "picture/errors.h"
#include "pixels.h"

namespace detint {
namespace {

using test::GoldenPath;
using test::ReadBytes;

const char* kInvalid = "ビットマップ画像が無効です";
const char* kReadError = "ストリームからの読み取りエラー";

TColor Hex(const std::string& rrggbb) {
  const unsigned long v = std::stoul(rrggbb, nullptr, 16);
  return MakeColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// The message ReadBmp fails with, or "" when it loads.
std::string ReadOutcome(const std::vector<std::uint8_t>& bytes) {
  return test::MessageOf([&] { ReadBmp(bytes.data(), bytes.size()); });
}

// Each fixture loads with its size, format, row order and "F"; saving gives the same file
// where it has the canonical layout, and the same pixels in every case.
TEST(BmpReader, GoldenFixtures) {
  std::ifstream list(GoldenPath("golden.tsv"));
  ASSERT_TRUE(list) << "golden/golden.tsv missing";
  std::string line;
  int files = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string name, size, bits, order, colours, saved;
    row >> name >> size >> bits >> order >> colours >> saved;
    SCOPED_TRACE(name);
    ++files;
    const std::vector<std::uint8_t> bytes = ReadBytes(GoldenPath(name));
    const TBitmap p = LoadBmp(GoldenPath(name));
    EXPECT_EQ(std::to_string(p.Width()) + "x" + std::to_string(p.Height()), size);
    EXPECT_EQ(std::to_string(p.BitsPerPixel()), bits);
    EXPECT_EQ(p.TopDown() ? "top-down" : "bottom-up", order);
    const TColor ink = Hex(colours.substr(0, 6));
    const TColor paper = Hex(colours.substr(7, 6));
    TBitmap expected(5, 7, 24);
    test::PaintF(expected, ink, paper);
    EXPECT_TRUE(test::SamePixels(p, expected));

    const std::vector<std::uint8_t> written = EncodeBmp(p);
    if (saved == "same") {
      EXPECT_TRUE(written == bytes) << "saved bytes differ";
    }
    const TBitmap back = ReadBmp(written.data(), written.size());
    EXPECT_TRUE(test::SamePixels(back, p));
    EXPECT_EQ(back.BitsPerPixel(), p.BitsPerPixel());
    EXPECT_EQ(back.TopDown(), p.TopDown());
  }
  EXPECT_GT(files, 0);
}

// Starting from a valid fixture, one changed field or a cut gives the expected outcome.
TEST(BmpReader, HostileHeaders) {
  struct Case {
    const char* name;
    const char* fixture;
    std::size_t offset;  // where the value is written (little-endian), or the cut
    int bytes;           // 2 or 4; 0 cuts the file at offset instead
    std::int64_t value;
    std::string message;  // "" when it must load
  };
  const std::string oom = std::string("システム エラー。コード: 8。\n") + std::strerror(ENOMEM);
  const Case cases[] = {
      {"signature BA", "f_rgb24.bmp", 0, 2, 0x4142, kInvalid},
      {"planes 2", "f_rgb24.bmp", 26, 2, 2, kInvalid},
      {"2 bits per pixel", "f_rgb24.bmp", 28, 2, 2, kInvalid},
      {"64 bits per pixel", "f_rgb24.bmp", 28, 2, 64, kInvalid},
      {"0 bits per pixel", "f_rgb24.bmp", 28, 2, 0, kInvalid},
      {"compression 4", "f_rgb24.bmp", 30, 4, 4, kInvalid},
      {"compression 6", "f_rgb32.bmp", 30, 4, 6, kInvalid},
      {"run-length 8 at 24 bits", "f_rgb24.bmp", 30, 4, 1, kInvalid},
      {"run-length 8 at 4 bits", "f_pal4_rle.bmp", 30, 4, 1, kInvalid},
      {"run-length 4 at 8 bits", "f_pal8_rle.bmp", 30, 4, 2, kInvalid},
      {"bit fields at 24 bits", "f_rgb24.bmp", 30, 4, 3, kInvalid},
      {"bit fields at 8 bits", "f_pal8.bmp", 30, 4, 3, kInvalid},
      {"run-length top-down", "f_pal8_rle.bmp", 22, 4, -7, kInvalid},
      {"negative width", "f_rgb24.bmp", 18, 4, -5, kInvalid},
      // A 64-byte header with compression 3 is Huffman-coded, not bit fields.
      {"64-byte header, compression 3", "f_rgb16_565.bmp", 14, 4, 64, kInvalid},
      {"storage above 2^31 - 1", "f_rgb24.bmp", 22, 4, 0x7FFFFFFF, oom},
      {"height -2^31", "f_rgb24.bmp", 22, 4, INT32_MIN, oom},
      {"colours used beyond the file", "f_pal8.bmp", 46, 4, 0x12345678, kReadError},
      {"header size beyond the file", "f_rgb24.bmp", 14, 4, 4000, kReadError},
      {"header size 0x80000000", "f_rgb24.bmp", 14, 4, 0x80000000, kReadError},
      {"header of 8 bytes has no planes", "f_rgb24.bmp", 14, 4, 8, kInvalid},
      {"a huge image size is not used", "f_rgb24.bmp", 34, 4, 0x7FFFFFFF, ""},
      {"zero bytes", "f_rgb24.bmp", 0, 0, 0, ""},
      {"1 byte", "f_rgb24.bmp", 1, 0, 0, kReadError},
      {"13 bytes", "f_rgb24.bmp", 13, 0, 0, kReadError},
      {"13 bytes, not BM", "x", 13, 0, 0, kReadError},
      {"14 bytes", "f_rgb24.bmp", 14, 0, 0, kReadError},
      {"inside the header size", "f_rgb24.bmp", 16, 0, 0, kReadError},
      {"inside the information header", "f_rgb24.bmp", 40, 0, 0, kReadError},
      {"inside the core header", "f_pal8_core.bmp", 25, 0, 0, kReadError},
      {"inside the masks", "f_rgb16_565.bmp", 60, 0, 0, kReadError},
      {"inside the colour table", "f_pal8.bmp", 60, 0, 0, kReadError},
      {"inside the core colour table", "f_pal8_core.bmp", 400, 0, 0, kReadError},
      {"no pixel data", "f_pal8.bmp", 66, 0, 0, ""},
      {"inside the run-length data", "f_pal8_rle.bmp", 70, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes =
        c.fixture == std::string("x") ? std::vector<std::uint8_t>(40, 'x') : ReadBytes(GoldenPath(c.fixture));
    if (c.bytes == 0) {
      bytes.resize(c.offset);
    } else if (c.bytes == 2) {
      bmp::Put16(bytes.data() + c.offset, static_cast<std::uint32_t>(c.value));
    } else {
      bmp::Put32(bytes.data() + c.offset, static_cast<std::uint32_t>(c.value));
    }
    EXPECT_EQ(ReadOutcome(bytes), c.message);
  }
}

// A file that ends inside its masks or its colour table is a short file, whatever else its
// header gets wrong after the planes.
TEST(BmpReader, ShortMasksOrTableComeBeforeTheFormat) {
  struct Case {
    const char* name;
    const char* fixture;
    std::size_t offset;  // where the 4-byte value is written
    std::int64_t value;
    std::size_t cut;  // the file's new length
    const char* message;
  };
  const Case cases[] = {
      {"table cut, compression 4", "f_pal8.bmp", 30, 4, 60, kReadError},
      {"table cut, impossible size", "f_pal8.bmp", 22, 0x7FFFFFFF, 60, kReadError},
      {"masks cut, negative width", "f_rgb16_565.bmp", 18, -5, 60, kReadError},
      {"table cut, planes 2 comes first", "f_pal8.bmp", 26, 0x00080002, 60, kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = ReadBytes(GoldenPath(c.fixture));
    bmp::Put32(bytes.data() + c.offset, static_cast<std::uint32_t>(c.value));
    bytes.resize(c.cut);
    EXPECT_EQ(ReadOutcome(bytes), c.message);
  }
}

TEST(BmpReader, ZeroBytesIsTheEmptyPicture) {
  const TBitmap p = ReadBmp(nullptr, 0);
  EXPECT_EQ(p.Width(), 0);
  EXPECT_EQ(p.Height(), 0);
}

TEST(BmpReader, PixelOffset) {
  const std::vector<std::uint8_t> gap = ReadBytes(GoldenPath("f_rgb24_gap.bmp"));
  // The field is used only when it points past the headers and inside the file; otherwise
  // the pixels start right after the colour table, here with the gap's bytes "GAPGAPGA".
  for (const std::uint32_t offset : {0u, 53u, static_cast<std::uint32_t>(gap.size()), 0xFFFFFFFFu}) {
    SCOPED_TRACE(offset);
    std::vector<std::uint8_t> bytes = gap;
    bmp::Put32(bytes.data() + bmp::kPixelOffsetField, offset);
    const TBitmap p = ReadBmp(bytes.data(), bytes.size());
    EXPECT_EQ(p.Pixel(0, 6), MakeColor('P', 'A', 'G'));
    EXPECT_EQ(p.Pixel(2, 6), MakeColor(255, 'A', 'G'));
  }
  // It may point into the colour table, as in a core file whose table is shorter than
  // 256 entries: 54 is right after the header here.
  std::vector<std::uint8_t> bytes = ReadBytes(GoldenPath("f_pal8.bmp"));
  bmp::Put32(bytes.data() + bmp::kPixelOffsetField, 54);
  const TBitmap p = ReadBmp(bytes.data(), bytes.size());
  // The table's bytes 0, 255 as indices: entry 0 (green), then one beyond the table (black).
  EXPECT_EQ(p.Pixel(0, 6), MakeColor(0, 255, 0));
  EXPECT_EQ(p.Pixel(1, 6), 0u);
}

TEST(BmpReader, ShortPixelDataReadsAsZeroBytes) {
  std::vector<std::uint8_t> bytes = ReadBytes(GoldenPath("f_rgb24.bmp"));
  bytes.resize(54 + 16 + 3);  // the bottom row and one pixel of the next
  TReadNotes notes;
  const TBitmap p = ReadBmp(bytes.data(), bytes.size(), kMaxPixelBytes, &notes);
  EXPECT_EQ(p.Pixel(4, 6), MakeColor(0, 0, 255));
  EXPECT_EQ(p.Pixel(0, 5), MakeColor(0, 0, 255));
  EXPECT_EQ(p.Pixel(1, 5), 0u);
  EXPECT_EQ(p.Pixel(2, 0), 0u);
  EXPECT_TRUE(notes.pixelDataShort);
  EXPECT_EQ(notes.completeRows, 1);
}

// The notes tell a whole file from one whose pixel data ends early, run-length files included.
TEST(BmpReader, NotesOnShortPixelData) {
  struct Case {
    const char* name;
    const char* fixture;
    std::size_t cut;  // bytes cut from the end
    bool isShort;
    std::int64_t rows;
  };
  const Case cases[] = {
      {"whole 24-bit file", "f_rgb24.bmp", 0, false, 0},
      {"24-bit without its last row", "f_rgb24.bmp", 16, true, 6},
      {"whole run-length file", "f_pal8_rle.bmp", 0, false, 0},
      {"run-length file without its end marks", "f_pal8_rle.bmp", 2, false, 0},
      {"run-length file cut in its runs", "f_pal8_rle.bmp", 12, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = ReadBytes(GoldenPath(c.fixture));
    bytes.resize(bytes.size() - c.cut);
    TReadNotes notes;
    ReadBmp(bytes.data(), bytes.size(), kMaxPixelBytes, &notes);
    EXPECT_EQ(notes.pixelDataShort, c.isShort);
    EXPECT_EQ(notes.completeRows, c.rows);
  }
}

TEST(BmpReader, MasksFromALongHeader) {
  // The 5-6-5 fixture rebuilt with a 56-byte header holding the masks at bytes 40-51.
  const std::vector<std::uint8_t> f = ReadBytes(GoldenPath("f_rgb16_565.bmp"));
  std::vector<std::uint8_t> bytes(f.begin(), f.begin() + 54);
  bytes.insert(bytes.end(), f.begin() + 54, f.begin() + 66);
  bytes.insert(bytes.end(), 4, 0xEE);
  bytes.insert(bytes.end(), f.begin() + 66, f.end());
  bmp::Put32(bytes.data() + 14, 56);
  bmp::Put32(bytes.data() + bmp::kPixelOffsetField, 14 + 56);
  const TBitmap p = ReadBmp(bytes.data(), bytes.size());
  EXPECT_EQ(p.Masks(), (TChannelMasks{0xF800, 0x07E0, 0x001F}));
  EXPECT_EQ(p.Pixel(1, 1), MakeColor(255, 0, 0));
  EXPECT_EQ(p.Pixel(0, 0), MakeColor(0, 0, 255));
}

// Runs that leave the picture are clipped, and pixels never set stay index 0.
TEST(BmpReader, RunLengthClipping) {
  std::vector<std::uint8_t> bytes = ReadBytes(GoldenPath("f_pal8_rle.bmp"));
  bmp::Put32(bytes.data() + 18, 3);  // width 3: every row's runs go past the right edge
  bmp::Put32(bytes.data() + 22, 4);  // height 4: the top three rows fall off
  const TBitmap p = ReadBmp(bytes.data(), bytes.size());
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p.Pixel(i, j), test::InF(i, j + 3) ? MakeColor(255, 0, 0) : MakeColor(0, 0, 255)) << i << ", " << j;
    }
  }
}

TEST(BmpReader, HostileRunLengthStreams) {
  // An 8-bit 4 x 3 picture, table {black, red}, whose run-length data is the case's bytes.
  const std::vector<std::uint8_t> f = ReadBytes(GoldenPath("f_pal8_rle.bmp"));
  struct Case {
    const char* name;
    int bpp;
    std::vector<std::uint8_t> stream;
    // The red pixels as i + 4 * j, j counted from the top; the stream starts at j = 2.
    std::vector<int> redPixels;
  };
  const Case cases[] = {
      {"run of 255 in a row of 4", 8, {255, 1, 0, 1}, {8, 9, 10, 11}},
      {"delta out of the picture", 8, {0, 2, 200, 200, 2, 1}, {}},
      {"delta then a run", 8, {0, 2, 1, 1, 1, 1}, {5}},
      {"end of line past the top", 8, {0, 0, 0, 0, 0, 0, 0, 0, 4, 1}, {}},
      {"absolute run cut by the end of data", 8, {0, 10, 1, 1}, {8, 9}},
      {"absolute run past the row", 8, {0, 6, 1, 0, 1, 0, 1, 1}, {8, 10}},
      {"escape with no byte after", 8, {2, 1, 0}, {8, 9}},
      {"delta with one byte", 8, {1, 1, 0, 2, 1}, {8}},
      {"nothing", 8, {}, {}},
      {"4 bits, alternating run", 4, {5, 0x10, 0, 1}, {8, 10}},
      {"4 bits, odd absolute run", 4, {0, 3, 0x01, 0x10, 0, 1}, {9, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes(f.begin(), f.begin() + 54);
    const std::uint8_t table[8] = {0, 0, 0, 0, 0, 0, 255, 0};
    bytes.insert(bytes.end(), table, table + 8);
    bytes.insert(bytes.end(), c.stream.begin(), c.stream.end());
    bmp::Put32(bytes.data() + 2, static_cast<std::uint32_t>(bytes.size()));
    bmp::Put32(bytes.data() + bmp::kPixelOffsetField, 62);
    bmp::Put32(bytes.data() + 18, 4);
    bmp::Put32(bytes.data() + 22, 3);
    bmp::Put16(bytes.data() + 28, static_cast<std::uint32_t>(c.bpp));
    bmp::Put32(bytes.data() + 30, c.bpp == 8 ? 1 : 2);
    bmp::Put32(bytes.data() + 34, static_cast<std::uint32_t>(c.stream.size()));
    bmp::Put32(bytes.data() + 46, 2);
    const TBitmap p = ReadBmp(bytes.data(), bytes.size());
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 4; ++i) {
        const bool red = std::find(c.redPixels.begin(), c.redPixels.end(), i + 4 * j) != c.redPixels.end();
        EXPECT_EQ(p.Pixel(i, j), red ? MakeColor(255, 0, 0) : 0u) << i << ", " << j;
      }
    }
  }
}

TEST(BmpReader, OpenErrors) {
  test::TTempDir dir;
  const auto message = [](const std::string& path) {
    try {
      LoadBmp(path);
      return std::string();
    } catch (const EFOpenError& e) {
      return e.Message();
    }
  };
  EXPECT_EQ(message(dir / "missing.bmp"),
            "ファイル " + dir.Path() + "/missing.bmp は開けません。 No such file or directory ");
  EXPECT_EQ(message(dir.Path()), "ファイル " + dir.Path() + " は開けません。 Is a directory ");

  // A relative name is shown with its full path.
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.Path());
  const std::string relative = message("./sub/../missing.bmp");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(relative, "ファイル " + dir.Path() + "/missing.bmp は開けません。 No such file or directory ");
}

TEST(BmpReader, FileAndMemoryReadAlike) {
  const TBitmap a = LoadBmp(GoldenPath("f_pal4_rle.bmp"));
  const std::vector<std::uint8_t> bytes = ReadBytes(GoldenPath("f_pal4_rle.bmp"));
  const TBitmap b = ReadBmp(bytes.data(), bytes.size());
  EXPECT_TRUE(test::SamePixels(a, b));
  ASSERT_TRUE(a.RunLengthFile());
  EXPECT_TRUE(*a.RunLengthFile() == bytes);
}

}  // namespace
}  // namespace detint
