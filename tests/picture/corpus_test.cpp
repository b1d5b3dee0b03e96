// The shared BMP corpus: every file loads or fails as its MANIFEST.tsv says, and every file
// that loads saves and reloads with the same pixels.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "files.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "picture/errors.h"
#include "pixels.h"

namespace detint {
namespace {

const std::string kCorpus = std::string(DETINT_DATA_DIR) + "/bmpsuite";

// One line of the manifest: file, "loads" or "error", then size, format, row order and the
// expected pixels, or the message (whose further lines follow as lines without a tab).
struct TEntry {
  std::string file, outcome, size, bits, order, expected;
};

std::vector<TEntry> ReadManifest() {
  std::vector<TEntry> entries;
  std::ifstream in(kCorpus + "/MANIFEST.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.find('\t') == std::string::npos) {
      if (!entries.empty()) entries.back().expected += "\n" + line;
      continue;
    }
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    TEntry e;
    e.file = fields[0];
    e.outcome = fields[1];
    if (e.outcome == "error") {
      e.expected = fields.size() > 2 ? fields[2] : "";
    } else if (fields.size() >= 6) {
      e.size = fields[2];
      e.bits = fields[3];
      e.order = fields[4];
      e.expected = fields[5];
    }
    entries.push_back(e);
  }
  return entries;
}

// A binary PPM (P6, maxval 255) as a 24-bit picture.
TBitmap ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) throw std::runtime_error("not a P6 PPM: " + path);
  TBitmap p(width, height, 24);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      unsigned char rgb[3];
      in.read(reinterpret_cast<char*>(rgb), 3);
      p.SetPixel(i, j, MakeColor(rgb[0], rgb[1], rgb[2]));
    }
  }
  return p;
}

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

TEST(BmpCorpus, EveryFileAsTheManifestSays) {
  ASSERT_TRUE(std::filesystem::exists(kCorpus + "/MANIFEST.tsv")) << "No BMP corpus at " << kCorpus;
  const std::vector<TEntry> entries = ReadManifest();
  ASSERT_FALSE(entries.empty());
  test::TTempDir dir;
  for (const TEntry& e : entries) {
    SCOPED_TRACE(e.file);
    const std::string path = kCorpus + "/" + e.file;
    if (e.outcome == "error") {
      try {
        LoadBmp(path);
        ADD_FAILURE() << "loaded; expected " << e.expected;
      } catch (const Exception& error) {
        // A system error's further lines are the operating system's own words.
        if (e.expected.find('\n') != std::string::npos) {
          EXPECT_EQ(FirstLine(error.Message()), FirstLine(e.expected));
          EXPECT_NE(error.Message().find('\n'), std::string::npos);
        } else {
          EXPECT_EQ(error.Message(), e.expected);
        }
      }
      continue;
    }
    ASSERT_EQ(e.outcome, "loads");
    const TBitmap p = LoadBmp(path);
    EXPECT_EQ(std::to_string(p.Width()) + "x" + std::to_string(p.Height()), e.size);
    EXPECT_EQ(std::to_string(p.BitsPerPixel()) + "bpp", e.bits);
    EXPECT_EQ(p.TopDown() ? "top-down" : "bottom-up", e.order);
    if (e.expected.rfind("expected/", 0) == 0) {
      EXPECT_TRUE(test::SamePixels(p, ReadPpm(kCorpus + "/" + e.expected)));
    }

    SaveBmp(p, dir / "saved.bmp");
    const TBitmap back = LoadBmp(dir / "saved.bmp");
    EXPECT_TRUE(test::SamePixels(back, p)) << "after saving";
    EXPECT_EQ(back.BitsPerPixel(), p.BitsPerPixel());
    EXPECT_EQ(back.TopDown(), p.TopDown());
    if (e.file == "g/rgb24.bmp" || e.file == "g/rgb24pal.bmp") {
      EXPECT_TRUE(test::ReadBytes(dir / "saved.bmp") == test::ReadBytes(path)) << "bytes differ";
    }
  }
}

}  // namespace
}  // namespace detint
