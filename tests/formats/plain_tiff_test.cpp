// Uncompressed RGB TIFF files, which detint-cli corrects by mapping their samples where they lie
// in a copy of the file: the same pictures as libvips' path (standard input), and every other byte
// kept. Files of other layouts go through libvips. The files are built here byte by byte, so that
// each case holds exactly the layout it tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>
#include <vips/vips8>

#include "cli_harness.h"
#include "files.h"

namespace detint {
namespace {

using vips::VImage;

// A tag that only a copy of the file keeps: libvips drops the tags it does not read.
constexpr int kPrivateTag = 315;  // Artist
const std::string kPrivateText = "kept by the copy";

// A tag written as it is, whatever its type; a RATIONAL value v is written as v/1.
struct TTag {
  std::uint16_t tag, type;
  std::vector<std::uint64_t> values;
};

struct TLayout {
  const char* name;
  bool bigEndian = false;
  bool bigTiff = false;
  int bands = 3;
  int bits = 8;
  int rowsPerStrip = 3;
  int extraSamples = -1;          // the ExtraSamples value; -1 for none
  bool stripsReversed = false;    // the strips stored last first
  bool stripOnDirectory = false;  // the last strip's offset points at the directory
  bool secondPage = false;        // a second directory follows the first
  bool copied = true;             // detint copies the file rather than decoding it with libvips
  std::vector<TTag> tags = {};    // added, or put in place of the builder's own of the same number
};

// Builds a TIFF of 7 x 8 pixels of varied samples in the given layout: the header, the directory
// (or two) each followed by the values that do not fit in its entries, then the strips.
class TTiffBuilder {
 public:
  static constexpr int kWidth = 7, kHeight = 8;

  explicit TTiffBuilder(const TLayout& l) : l_(l) {}

  std::vector<std::uint8_t> Build() {
    const int strips = (kHeight + l_.rowsPerStrip - 1) / l_.rowsPerStrip;
    // Laid out once with the strips at 0 to learn where they begin, then for real.
    std::vector<std::uint64_t> offsets(strips, 0);
    Lay(offsets);
    const std::uint64_t stripsStart = bytes_.size();
    const std::size_t rowBytes = std::size_t{kWidth} * l_.bands * (l_.bits / 8);
    std::uint64_t at = stripsStart;
    for (int n = 0; n < strips; ++n) {
      const int k = l_.stripsReversed ? strips - 1 - n : n;
      offsets[k] = at;
      at += Rows(k) * rowBytes;
    }
    if (l_.stripOnDirectory) offsets.back() = HeaderSize();
    Lay(offsets);
    for (int n = 0; n < strips; ++n) {
      const int k = l_.stripsReversed ? strips - 1 - n : n;
      for (int j = k * l_.rowsPerStrip; j < k * l_.rowsPerStrip + Rows(k); ++j) {
        for (int i = 0; i < kWidth; ++i) {
          for (int b = 0; b < l_.bands; ++b) {
            const std::uint64_t sample = (l_.bits == 8 ? 255u : 65535u) * ((i * 37 + j * 53 + b * 71) % 97) / 96;
            Append(sample, l_.bits / 8);
          }
        }
      }
    }
    return bytes_;
  }

 private:
  struct TEntry {
    std::uint16_t tag, type;
    std::vector<std::uint64_t> values;
  };

  int Rows(int strip) const { return std::min(l_.rowsPerStrip, kHeight - strip * l_.rowsPerStrip); }
  int Offset() const { return l_.bigTiff ? 8 : 4; }
  std::size_t HeaderSize() const { return l_.bigTiff ? 16 : 8; }
  static int TypeSize(int type) { return type == 1 || type == 2 ? 1 : type == 3 ? 2 : type == 5 ? 8 : 4; }

  void Put(std::size_t at, std::uint64_t value, int size) {
    for (int k = 0; k < size; ++k)
      bytes_[at + k] = static_cast<std::uint8_t>(value >> 8 * (l_.bigEndian ? size - 1 - k : k));
  }
  void Append(std::uint64_t value, int size) {
    bytes_.resize(bytes_.size() + size);
    Put(bytes_.size() - size, value, size);
  }
  void PutValue(std::size_t at, std::uint64_t value, int type) {
    if (type != 5) return Put(at, value, TypeSize(type));
    Put(at, value, 4);
    Put(at + 4, 1, 4);
  }

  // The header and the directories, for strips at offsets.
  void Lay(const std::vector<std::uint64_t>& offsets) {
    const std::uint16_t shortType = 3, longType = 4, asciiType = 2;
    std::vector<std::uint64_t> counts;
    for (std::size_t k = 0; k < offsets.size(); ++k)
      counts.push_back(static_cast<std::uint64_t>(Rows(static_cast<int>(k))) * kWidth * l_.bands * (l_.bits / 8));
    std::vector<TEntry> entries = {
        {256, shortType, {kWidth}},
        {257, shortType, {kHeight}},
        {258, shortType, std::vector<std::uint64_t>(l_.bands, static_cast<std::uint64_t>(l_.bits))},
        {259, shortType, {1}},
        {262, shortType, {2}},
        {273, longType, offsets},
        {277, shortType, {static_cast<std::uint64_t>(l_.bands)}},
        {278, shortType, {static_cast<std::uint64_t>(l_.rowsPerStrip)}},
        {279, longType, counts},
        {284, shortType, {1}},
    };
    if (l_.extraSamples >= 0) entries.push_back({338, shortType, {static_cast<std::uint64_t>(l_.extraSamples)}});
    TEntry text{kPrivateTag, asciiType, {}};
    for (char c : kPrivateText + '\0') text.values.push_back(static_cast<unsigned char>(c));
    entries.push_back(text);
    for (const TTag& t : l_.tags) {
      std::erase_if(entries, [&](const TEntry& e) { return e.tag == t.tag; });
      entries.push_back({t.tag, t.type, t.values});
    }
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.tag < b.tag; });

    bytes_.assign(HeaderSize(), 0);
    bytes_[0] = bytes_[1] = l_.bigEndian ? 'M' : 'I';
    Put(2, l_.bigTiff ? 43 : 42, 2);
    if (l_.bigTiff) Put(4, 8, 2);
    Put(l_.bigTiff ? 8 : 4, HeaderSize(), Offset());
    const std::size_t next = WriteDirectory(entries);
    if (l_.secondPage) {
      Put(next, bytes_.size(), Offset());
      WriteDirectory(entries);
    }
  }

  // The entries, the next directory's offset (0), then the values that do not fit in place;
  // returns where the next directory's offset is.
  std::size_t WriteDirectory(const std::vector<TEntry>& entries) {
    const std::size_t size = (l_.bigTiff ? 8 : 2) + entries.size() * (l_.bigTiff ? 20 : 12) + Offset();
    std::uint64_t outside = bytes_.size() + size;
    Append(entries.size(), l_.bigTiff ? 8 : 2);
    std::vector<std::pair<std::size_t, const TEntry*>> later;
    for (const TEntry& e : entries) {
      Append(e.tag, 2);
      Append(e.type, 2);
      Append(e.values.size(), Offset());
      const std::size_t field = bytes_.size();
      Append(0, Offset());
      const std::size_t valueBytes = e.values.size() * TypeSize(e.type);
      if (valueBytes <= static_cast<std::size_t>(Offset())) {
        for (std::size_t k = 0; k < e.values.size(); ++k) PutValue(field + k * TypeSize(e.type), e.values[k], e.type);
      } else {
        Put(field, outside, Offset());
        later.push_back({outside, &e});
        outside += valueBytes;
      }
    }
    const std::size_t next = bytes_.size();
    Append(0, Offset());
    for (const auto& [at, e] : later) {
      for (std::uint64_t v : e->values) {
        bytes_.resize(bytes_.size() + TypeSize(e->type));
        PutValue(bytes_.size() - TypeSize(e->type), v, e->type);
      }
    }
    return next;
  }

  TLayout l_;
  std::vector<std::uint8_t> bytes_;
};

class PlainTiff : public test::TCliTest {
 protected:
  // In each test, so that libvips failing to start fails the tests instead of skipping them.
  void SetUp() override {
    TCliTest::SetUp();
    ASSERT_EQ(VIPS_INIT("plain_tiff_test"), 0);
  }

  // Size, bands, sample format and every sample of a picture file, as libvips reads it.
  static std::string Decoded(const std::string& path) {
    const VImage image = VImage::new_from_file(path.c_str(), VImage::option()->set("access", VIPS_ACCESS_RANDOM));
    std::size_t size = 0;
    void* memory = image.write_to_memory(&size);
    std::string text = std::to_string(image.width()) + "x" + std::to_string(image.height()) + "x" +
                       std::to_string(image.bands()) + " format " + std::to_string(image.format()) + ":";
    text.append(static_cast<const char*>(memory), size);
    g_free(memory);
    return text;
  }

  static bool HasPrivateTag(const std::string& path) {
    const std::vector<std::uint8_t> bytes = test::ReadBytes(path);
    return std::search(bytes.begin(), bytes.end(), kPrivateText.begin(), kPrivateText.end()) != bytes.end();
  }
};

const std::vector<std::string> kTyped = {"--white", "230,220,200", "--black", "60,50,40"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Every layout gives the picture that libvips' path gives for the same bytes on standard input,
// with typed and with detected points; the layouts this reads itself keep every byte but the
// samples, the others go through libvips.
TEST_F(PlainTiff, CorrectsAsLibvipsDoesAndKeepsEveryOtherByte) {
  const TLayout layouts[] = {
      {.name = "8-bit RGB, little-endian, a short last strip"},
      {.name = "8-bit RGB, big-endian", .bigEndian = true, .rowsPerStrip = 8},
      {.name = "8-bit RGB, one row per strip, stored last first", .rowsPerStrip = 1, .stripsReversed = true},
      {.name = "8-bit RGBA, unassociated alpha", .bands = 4, .extraSamples = 2},
      {.name = "8-bit RGBA, unspecified extra sample", .bands = 4, .extraSamples = 0},
      {.name = "16-bit RGB, little-endian", .bits = 16},
      {.name = "16-bit RGBA, big-endian BigTIFF",
       .bigEndian = true,
       .bigTiff = true,
       .bands = 4,
       .bits = 16,
       .extraSamples = 2},
      {.name = "8-bit RGBA, associated alpha (decoded)", .bands = 4, .extraSamples = 1, .copied = false},
      {.name = "a strip on the directory", .stripOnDirectory = true, .copied = false},
      {.name = "two pages", .secondPage = true, .copied = false},
  };
  for (const TLayout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const std::string in = Path("in.tif");
    test::WriteBytes(in, TTiffBuilder(layout).Build());
    for (const bool typed : {true, false}) {
      for (const char* command : {"additive", "multiplicative"}) {
        // The multiplicative estimate takes the white point alone.
        std::vector<std::string> points;
        if (typed)
          points = command == std::string("additive") ? kTyped
                                                      : std::vector<std::string>(kTyped.begin(), kTyped.begin() + 2);
        const test::TCliResult file = Run(With({command, "-f", in, Path("out.tif")}, points));
        ASSERT_EQ(file.status, 0) << file.err;
        const test::TCliResult whole = Run(With({command, "-f", "-", Path("whole.tif")}, points), in);
        ASSERT_EQ(whole.status, 0) << whole.err;
        EXPECT_EQ(Decoded(Path("out.tif")), Decoded(Path("whole.tif")));
        EXPECT_EQ(file.out.substr(file.out.find('\n')), whole.out.substr(whole.out.find('\n')));
        EXPECT_EQ(HasPrivateTag(Path("out.tif")), layout.copied);
        if (layout.copied) {
          EXPECT_EQ(test::ReadBytes(Path("out.tif")).size(), test::ReadBytes(in).size());
        }
      }
    }
    // Written in another format, through libvips from the counts made here.
    ASSERT_EQ(Run(With({"additive", "-f", in, Path("out.png")}, {})).status, 0);
    ASSERT_EQ(Run(With({"additive", "-f", "-", Path("whole.png")}, {}), in).status, 0);
    EXPECT_EQ(Decoded(Path("out.png")), Decoded(Path("whole.png")));
    // Detection alone reads the same points.
    const test::TCliResult file = Run({"detect", in});
    const test::TCliResult whole = Run({"detect", "-"}, in);
    EXPECT_EQ(file.out.substr(file.out.find('\n')), whole.out.substr(whole.out.find('\n')));
  }
}

// A tag of a type libtiff does not give it: the file is not copied but left to libvips, so that it
// gives what the same bytes on standard input give. libtiff refuses the file for some tags (the
// picture fails, with libtiff's reason) and passes over others (the picture is corrected without
// the tag).
TEST_F(PlainTiff, WronglyTypedTagsGiveWhatStandardInputGives) {
  constexpr std::uint16_t kAscii = 2, kShort = 3, kRational = 5, kIfd = 13;
  struct Case {
    TLayout layout;
    int status;  // from the file and from standard input alike
  };
  const Case cases[] = {
      {{.name = "MinSampleValue as RATIONAL", .tags = {{280, kRational, {0}}}}, 1},
      {{.name = "MaxSampleValue as ASCII", .tags = {{281, kAscii, {'2', '5', '5', 0}}}}, 1},
      {{.name = "Compression as IFD", .tags = {{259, kIfd, {1}}}}, 1},
      {{.name = "MinSampleValue per sample, unlike", .tags = {{280, kShort, {0, 1, 2}}}}, 1},
      {{.name = "Orientation as RATIONAL", .tags = {{274, kRational, {1}}}}, 0},
      {{.name = "XResolution as ASCII", .tags = {{282, kAscii, {'7', '2', 0}}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout.name);
    const std::string in = Path("in.tif");
    test::WriteBytes(in, TTiffBuilder(c.layout).Build());
    std::filesystem::remove(Path("out.tif"));
    std::filesystem::remove(Path("whole.tif"));
    const test::TCliResult file = Run(With({"additive", in, Path("out.tif")}, kTyped));
    const test::TCliResult whole = Run(With({"additive", "-", Path("whole.tif")}, kTyped), in);
    EXPECT_EQ(whole.status, c.status) << whole.err;
    EXPECT_EQ(file.status, c.status) << file.err;
    if (c.status != 0) {
      EXPECT_NE(file.err.find(in + ": cannot read the picture"), std::string::npos) << file.err;
      const auto reason = [](const std::string& err) { return err.substr(std::min(err.find(": cannot"), err.size())); };
      EXPECT_EQ(reason(file.err), reason(whole.err));
      EXPECT_FALSE(std::filesystem::exists(Path("out.tif")));
    } else {
      EXPECT_EQ(Decoded(Path("out.tif")), Decoded(Path("whole.tif")));
      EXPECT_FALSE(HasPrivateTag(Path("out.tif"))) << "copied with its wrongly typed tag";
    }
  }
}

// A file cut inside its strips is not copied: libvips reads it and says what is wrong, naming the
// file, and nothing is written. libvips can lose a failed read among its threads and save what it
// has as if all was well; detint still fails.
TEST_F(PlainTiff, AFileCutInsideItsStripsFailsAlone) {
  std::vector<std::uint8_t> bytes = TTiffBuilder(TLayout{.name = "cut"}).Build();
  bytes.resize(bytes.size() - 10);
  const std::string in = Path("in.tif");
  test::WriteBytes(in, bytes);
  for (int attempt = 0; attempt < 3; ++attempt) {
    for (const char* out : {"out.tif", "out.png", "out.webp"}) {
      SCOPED_TRACE(out);
      const test::TCliResult r = Run(With({"additive", "-f", in, Path(out)}, kTyped));
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(in + ": cannot read the picture"), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(Path(out)));
    }
    const test::TCliResult detect = Run({"detect", in});
    EXPECT_EQ(detect.status, 1);
    EXPECT_NE(detect.err.find(in + ": cannot read the picture"), std::string::npos) << detect.err;
    // Read whole, from standard input.
    const test::TCliResult whole = Run(With({"additive", "-f", "-", Path("whole.tif")}, kTyped), in);
    EXPECT_EQ(whole.status, 1);
    EXPECT_NE(whole.err.find("-: cannot read the picture"), std::string::npos) << whole.err;
    EXPECT_FALSE(std::filesystem::exists(Path("whole.tif")));
  }
}

}  // namespace
}  // namespace detint
