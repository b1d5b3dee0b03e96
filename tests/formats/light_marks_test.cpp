// Tests of reading what a file declares of its light besides a profile: a PNG's sRGB, gAMA and cHRM
// chunks, the EXIF marking of Adobe RGB, and the same chunks written into a PNG.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/png/png_exif.h"
#include "formats/png/png_light.h"
#include "formats/tiff/exif_light.h"
#include "formats/tiff/tiff_directory.h"
#include "light_blocks.h"

namespace detint::formats {
namespace {

using test::Big32s;
using test::ExifBlock;
using test::TBytes;

// With goodCrc false the chunk keeps its type, length and data but carries a CRC that does not
// match, so a test can reach the damaged-chunk path alone.
TBytes Chunk(const std::string& type, const TBytes& data, bool goodCrc = true) {
  return test::PngChunk(type, data, goodCrc);
}
// PNG stores its numbers big-endian, so 100000 becomes the bytes 0, 1, 0x86, 0xa0.
TBytes Numbers(std::initializer_list<std::uint32_t> values) { return Big32s(values); }

// A PNG file of the chunks given between its header and its image data (the pixels do not matter
// here), then the chunks after the image data.
TBytes Png(const std::vector<TBytes>& before, const std::vector<TBytes>& after = {}) {
  TBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // One pixel by one, 8 bits a sample, colour type 2 (RGB). The signature's 8 bytes and this
  // chunk's 25 (length 4, type 4, data 13, CRC 4) put whatever follows at offset 33.
  const TBytes header = Chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
  png.insert(png.end(), header.begin(), header.end());
  for (const TBytes& c : before) png.insert(png.end(), c.begin(), c.end());
  // A whole zlib stream: one final stored block of 4 bytes (length 0x0004, then its complement
  // 0xfffb), holding the row's filter byte and three zero samples, then the Adler-32 checksum
  // 0x00040001.
  const TBytes data = Chunk("IDAT", {0x78, 0x01, 0x01, 0x04, 0x00, 0xfb, 0xff, 0, 0, 0, 0, 0, 4, 0, 1});
  png.insert(png.end(), data.begin(), data.end());
  for (const TBytes& c : after) png.insert(png.end(), c.begin(), c.end());
  const TBytes end = Chunk("IEND", {});
  png.insert(png.end(), end.begin(), end.end());
  return png;
}

TLightMarks MarksOf(const TBytes& file) {
  TLightMarks marks;
  ReadPngLight(ReadAtBytes(file), marks);
  return marks;
}

// White, red, green and blue as x, y pairs in units of 1/100000, so 31270 is 0.3127. Eight numbers
// of 4 bytes make 32 bytes of data.
const TBytes kChrm = Numbers({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});

TEST(PngLight, ReadsTheLightChunksAndTheirFaults) {
  // The first three of the four bytes of 100000. The CRC matches, so only the length can give this
  // chunk away.
  TBytes truncatedGama = Chunk("gAMA", {0, 1, 0x86});
  struct Case {
    const char* name;
    TBytes file;
    std::optional<int> srgb;
    std::optional<std::uint32_t> gama;
    bool chrm;
    std::vector<std::string> faults;
  };
  // A gAMA value is the gamma times 100000: 55556 stands for 1/1.8, and 4000000000 for the
  // 40000.00 named in its fault. A refused chunk leaves its own mark unset and adds one fault,
  // while the chunks beside it still count, as the gAMA after a truncated cHRM shows. A second
  // gAMA is passed over without a fault.
  const Case cases[] = {
      {"no chunks", Png({}), {}, {}, false, {}},
      {"gAMA 1.0", Png({Chunk("gAMA", Numbers({100000}))}), {}, 100000, false, {}},
      {"gAMA 1/1.8 with cHRM", Png({Chunk("cHRM", kChrm), Chunk("gAMA", Numbers({55556}))}), {}, 55556, true, {}},
      {"sRGB beside gAMA", Png({Chunk("sRGB", {1}), Chunk("gAMA", Numbers({45455}))}), 1, 45455, false, {}},
      {"the first of two gAMA",
       Png({Chunk("gAMA", Numbers({100000})), Chunk("gAMA", Numbers({45455}))}),
       {},
       100000,
       false,
       {}},
      {"chunks after the image data count for nothing", Png({}, {Chunk("gAMA", Numbers({100000}))}), {}, {}, false, {}},
      {"gAMA 0", Png({Chunk("gAMA", Numbers({0}))}), {}, {}, false, {"the PNG gAMA chunk gives a gamma of 0"}},
      {"an absurd gAMA",
       Png({Chunk("gAMA", Numbers({4000000000u}))}),
       {},
       {},
       false,
       {"the PNG gAMA chunk gives a gamma of 40000.00, beyond 1/8 .. 8"}},
      {"a tiny gAMA",
       Png({Chunk("gAMA", Numbers({1}))}),
       {},
       {},
       false,
       {"the PNG gAMA chunk gives a gamma of 0.000010, beyond 1/8 .. 8"}},
      {"a short gAMA", Png({truncatedGama}), {}, {}, false, {"the PNG gAMA chunk is truncated"}},
      {"a damaged gAMA",
       Png({Chunk("gAMA", Numbers({100000}), false)}),
       {},
       {},
       false,
       {"the PNG gAMA chunk is damaged (its CRC does not match)"}},
      {"a truncated cHRM beside gAMA",
       Png({Chunk("cHRM", TBytes(kChrm.begin(), kChrm.begin() + 20)), Chunk("gAMA", Numbers({45455}))}),
       {},
       45455,
       false,
       {"the PNG cHRM chunk is truncated"}},
      {"a cHRM of y 0",
       Png({Chunk("cHRM", Numbers({31270, 0, 64000, 33000, 30000, 60000, 15000, 6000}))}),
       {},
       {},
       false,
       {"the PNG cHRM chunk holds chromaticities outside 0..1"}},
      {"an sRGB intent of 4",
       Png({Chunk("sRGB", {4})}),
       {},
       {},
       false,
       {"the PNG sRGB chunk holds no rendering intent PNG defines"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TLightMarks marks = MarksOf(c.file);
    EXPECT_EQ(marks.pngSrgb, c.srgb);
    EXPECT_EQ(marks.pngGama, c.gama);
    EXPECT_EQ(marks.pngChrm.has_value(), c.chrm);
    // Compared as a whole list, so an extra fault, a missing one or another order fails the case.
    std::vector<std::string> faults;
    for (const TMarkFault& f : marks.faults) faults.push_back(f.text);
    EXPECT_EQ(faults, c.faults);
  }
}

TEST(PngLight, AFileCutShortOrNotAPngGivesNothing) {
  const TBytes whole = Png({Chunk("gAMA", Numbers({100000})), Chunk("cHRM", kChrm)});
  // Each proper prefix is tried, from the empty file to one byte short of the whole, so cuts fall
  // inside the signature, the lengths, the data and the CRCs.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const TBytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    const TLightMarks marks = MarksOf(cut);
    // A chunk is taken whole or not at all.
    if (marks.pngGama) {
      // A cut among the four data bytes must not leave a number made of only some of them.
      EXPECT_EQ(*marks.pngGama, 100000u);
    }
    EXPECT_FALSE(marks.pngSrgb);
  }
  EXPECT_EQ(MarksOf({'G', 'I', 'F', '8', '9', 'a'}), TLightMarks{});
}

TEST(PngLight, TheChunksWrittenAfterTheHeaderReadBackAsTheyWere) {
  TLightMarks marks;
  // Intent 0 is a real value, distinct from an unset mark, and must be written.
  marks.pngSrgb = 0;
  marks.pngGama = 45455;
  marks.pngChrm = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
  const TBytes chunks = PngLightChunks(marks);
  // The order is fixed as sRGB, gAMA, cHRM, and the bytes are compared exactly, CRCs included.
  EXPECT_EQ(chunks, [] {
    TBytes expected = Chunk("sRGB", {0});
    for (const TBytes& c : {Chunk("gAMA", Numbers({45455})), Chunk("cHRM", kChrm)})
      expected.insert(expected.end(), c.begin(), c.end());
    return expected;
  }());
  // Through the filter a PNG is written by, in pieces of every size: after IHDR, and only there.
  const TBytes plain = Png({}, {});
  // The plain file has 72 bytes, so the pieces are 1, 3, 9 and 27 bytes long, and chunk headers
  // get split between calls.
  for (std::size_t piece = 1; piece <= plain.size(); piece *= 3) {
    // The filter must remember its place in the file from one Pass to the next, so each run over
    // the file needs a new one. Pass appends to out.
    TSingleExifFilter filter(chunks);
    TBytes out;
    for (std::size_t at = 0; at < plain.size(); at += piece)
      filter.Pass(plain.data() + at, std::min(piece, plain.size() - at), out);
    EXPECT_EQ(MarksOf(out), marks) << piece;
    EXPECT_EQ(out.size(), plain.size() + chunks.size());
    // Offset 33 is the first byte after IHDR.
    EXPECT_EQ(TBytes(out.begin() + 33, out.begin() + 33 + static_cast<std::ptrdiff_t>(chunks.size())), chunks);
  }
  // With no EXIF in the file and no chunks to add, the bytes come back unchanged.
  EXPECT_EQ(WithSingleExif(plain), plain);
}

TEST(ExifLight, MarksAdobeRgbOnlyByUncalibratedWithR03) {
  struct Case {
    const char* name;
    TBytes exif;
    bool adobe;
    std::vector<std::string> faults;
  };
  const TBytes r03 = ExifBlock(65535, "R03");
  // Both signs are needed: colour space 65535 (uncalibrated) and the interoperability index R03. A
  // block with no interoperability directory is no fault, but a link that leads nowhere readable
  // is one. Dropping the 6 bytes "Exif", 0, 0 changes nothing, as the reader takes a block with or
  // without them.
  const Case cases[] = {
      {"uncalibrated, R03", r03, true, {}},
      {"uncalibrated, R98", ExifBlock(65535, "R98"), false, {}},
      {"sRGB, R03", ExifBlock(1, "R03"), false, {}},
      {"uncalibrated, no interoperability directory", ExifBlock(65535, "", false), false, {}},
      {"an interoperability link out of the block",
       ExifBlock(65535, "R03", true, 5000),
       false,
       {"the EXIF block links to an interoperability directory that cannot be read"}},
      {"without its Exif start", TBytes(r03.begin() + 6, r03.end()), true, {}},
      {"cut inside the EXIF directory",
       TBytes(r03.begin(), r03.begin() + 40),
       false,
       {"the EXIF block links to an EXIF directory that cannot be read"}},
      {"not TIFF at all", TBytes{'E', 'x', 'i', 'f', 0, 0, 'n', 'o'}, false, {"the EXIF block cannot be read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, since the reader adds to the marks it is given and faults would otherwise
    // pile up.
    TLightMarks marks;
    ReadExifLight(c.exif.data(), c.exif.size(), marks);
    EXPECT_EQ(marks.exifAdobeRgb, c.adobe);
    std::vector<std::string> faults;
    for (const TMarkFault& f : marks.faults) faults.push_back(f.text);
    EXPECT_EQ(faults, c.faults);
  }
}

}  // namespace
}  // namespace detint::formats
