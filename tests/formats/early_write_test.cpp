// A picture decoded into memory and counted region by region, with correcting passes into JPEG begun
// from the rows decoded so far: a pass gives the bytes of the same correction written after the
// decode, whatever rows it waited for, and only the pass last begun for exactly the write asked for
// is taken. A stopped pass leaves libvips no error to report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include <vips/vips8>

#include "formats/sample_counts.h"
#include "formats/vips/vips_early_write.h"
#include "formats/vips/vips_savers.h"
#include "vips_samples.h"

namespace detint::formats {
namespace {

using vips::VImage;

constexpr int kWidth = 96, kHeight = 640;

class EarlyWrite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(VIPS_INIT("early_write_test"), 0);
    vips_concurrency_set(4);
  }
  void SetUp() override { vips_error_clear(); }
  // No pass, stopped or not, leaves an error behind for the next failure to report.
  void TearDown() override { EXPECT_STREQ(vips_error_buffer(), ""); }
};

// A smooth RGB picture with noise, growing lighter to the right and down, with a dark 8 x 8 block
// in the rows from darkRow down (a multiple of 8): the counts of the rows so far give another
// black point once that block is counted, and hardly move otherwise.
VImage Picture(int darkRow) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> samples(std::size_t{kWidth} * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool dark = y >= darkRow && y < darkRow + 8 && x >= 8 && x < 16;
      for (int c = 0; c < 3; ++c) {
        const int level = dark ? 3 : 80 + x / 2 + y / 8 + 10 * c + static_cast<int>(random() % 9);
        samples[(std::size_t(y) * kWidth + std::size_t(x)) * 3 + std::size_t(c)] = static_cast<std::uint8_t>(level);
      }
    }
  }
  // Copied first: an image of memory is otherwise kept as it is, and this memory goes.
  return VImage::new_from_memory(samples.data(), samples.size(), kWidth, kHeight, 3, VIPS_FORMAT_UCHAR)
      .copy()
      .copy_memory();
}

// The same picture as a JPEG file read by libvips from its first row on, as a pass reads it.
VImage Loaded(const VImage& picture, std::vector<std::uint8_t>& file) {
  void* buffer = nullptr;
  std::size_t size = 0;
  picture.write_to_buffer(".jpg", &buffer, &size, VImage::option()->set("Q", 95));
  file.assign(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  g_free(buffer);
  VipsBlob* blob = vips_blob_new(nullptr, file.data(), file.size());
  const VImage loaded = VImage::jpegload_buffer(blob, VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
  vips_area_unref(VIPS_AREA(blob));  // the loaded picture keeps its own reference
  return loaded;
}

// A correction into JPEG that moves each channel's darkest level to 0.
std::shared_ptr<const TMappedWrite> DarkestToBlack(const std::array<int, 3>& darkest, int quality = 90) {
  auto write = std::make_shared<TMappedWrite>();
  for (int c = 0; c < 3; ++c) {
    write->map[c].resize(256);
    for (int l = 0; l < 256; ++l) write->map[c][l] = static_cast<std::uint16_t>(std::max(l - darkest[c], 0));
  }
  write->quality = quality;
  return write;
}

std::array<int, 3> DarkestOf(const TSampleCounts& counts) {
  std::array<int, 3> darkest{};
  for (int c = 0; c < 3; ++c) {
    darkest[c] = static_cast<int>(std::find_if(counts[c].begin(), counts[c].end(), [](auto n) { return n != 0; }) -
                                  counts[c].begin());
  }
  return darkest;
}

// The file of write made from the whole picture, as the correcting pass makes it after the decode.
std::vector<std::uint8_t> WrittenAfter(const VImage& picture, const TMappedWrite& write) {
  VImage mapped = MappedForWrite(picture, write.map, nullptr, write.outBits, write.written);
  vips::VOption* options = nullptr;
  const char* suffix = SaverOf(write.format, write.quality, 0, false, mapped, options);
  void* buffer = nullptr;
  std::size_t size = 0;
  mapped.write_to_buffer(suffix, &buffer, &size, options);
  std::vector<std::uint8_t> file(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  g_free(buffer);
  return file;
}

// The file that Take writes of write: nullopt when it writes none.
std::optional<std::vector<std::uint8_t>> Taken(TEarlyWrites& early, const TMappedWrite& write) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  const int fd = ::fileno(file.get());
  const TEarlyWrites::TTaken taken = early.Take(write, fd);
  EXPECT_NE(taken, TEarlyWrites::TTaken::kFailed);
  if (taken != TEarlyWrites::TTaken::kWritten) {
    EXPECT_EQ(::lseek(fd, 0, SEEK_END), 0);  // nothing written
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
  EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  return bytes;
}

TEST_F(EarlyWrite, APassGivesTheBytesOfTheSameWriteAfterTheDecodeAndOnlyTheLastBegunIsTaken) {
  const VImage picture = Picture(kHeight - 8);
  const auto write = DarkestToBlack({3, 3, 3});
  const auto other = DarkestToBlack({10, 20, 30});
  const std::vector<std::uint8_t> expected = WrittenAfter(picture, *write);
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<const TMappedWrite>> begun;  // in this order, before any row is decoded
    bool stopped;                                            // Stop() once every row is decoded
    std::shared_ptr<const TMappedWrite> asked;
    bool taken;
  };
  const Case cases[] = {
      {"one pass, of the write asked for", {write}, false, write, true},
      {"the same write begun twice, one pass", {write, DarkestToBlack({3, 3, 3})}, false, write, true},
      {"a pass stopped by the next", {other, write}, false, write, true},
      {"the first write asked for after another began", {write, other}, false, write, false},
      {"another write asked for", {write}, false, other, false},
      {"same map, another quality", {write}, false, DarkestToBlack({3, 3, 3}, 80), false},
      {"stopped", {write}, true, write, false},
      {"no pass begun", {}, false, write, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEarlyWrites early(picture);
    for (const auto& w : c.begun) early.Begin(w);
    // The rows arrive a few at a time, as the decode's regions do.
    for (int rows = 0; rows <= kHeight; rows += 37) early.Decoded(rows);
    early.Decoded(kHeight);
    if (c.stopped) early.Stop();
    const std::optional<std::vector<std::uint8_t>> file = Taken(early, *c.asked);
    ASSERT_EQ(file.has_value(), c.taken);
    if (file) {
      EXPECT_EQ(*file, expected);
    }
    // Taken or not, every pass has stopped: a second ask takes nothing.
    EXPECT_FALSE(Taken(early, *c.asked));
  }
}

TEST_F(EarlyWrite, APassBegunBeforeItsRowsStopsWithoutThem) {
  const VImage picture = Picture(kHeight - 8);
  TEarlyWrites early(picture);
  early.Begin(DarkestToBlack({3, 3, 3}));
  early.Decoded(kHeight / 3);
  // Destroyed with rows still missing: the pass waiting for them ends.
}

TEST_F(EarlyWrite, TheDecodeHoldsAndCountsThePictureAndBeginsThePassTheCountsGive) {
  // On one thread the regions are counted in order, so that the rows at which the counts are
  // guessed do not depend on which of several threads ends first.
  vips_concurrency_set(1);
  struct Restore {
    ~Restore() { vips_concurrency_set(4); }
  } restore;
  struct Case {
    const char* name;
    int darkRow;
    bool settled;  // what the guess says of every write it gives
    bool taken;    // whether the final write was begun before the decode ended
  };
  const Case cases[] = {
      {"counts that stop moving early", 40, false, true},
      {"settled counts, begun at once", kHeight / 2, true, true},
      {"counts that move in the last rows", kHeight - 8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VImage picture = Picture(c.darkRow);
    std::vector<std::uint8_t> file;
    const VImage loaded = Loaded(picture, file);
    const VImage decoded = Loaded(picture, file).copy_memory();

    std::vector<std::uint64_t> seen;  // the pixels counted at each guess
    std::shared_ptr<const TMappedWrite> last;
    std::array<int, 3> lastDarkest{-1, -1, -1};
    const TWriteGuess guess = [&](const TSampleCounts& sofar) {
      seen.push_back(std::accumulate(sofar[0].begin(), sofar[0].end(), std::uint64_t{0}));
      const std::array<int, 3> darkest = DarkestOf(sofar);
      if (darkest != lastDarkest) last = DarkestToBlack(darkest);
      lastDarkest = darkest;
      return TGuessedWrite{last, c.settled};
    };
    THeldDecode held = DecodeHeld(loaded, guess);

    EXPECT_EQ(test::SamplesOf<std::uint8_t>(held.held), test::SamplesOf<std::uint8_t>(decoded));
    TSampleCounter counter(3, 8);
    const std::vector<std::uint8_t> samples = test::SamplesOf<std::uint8_t>(decoded);
    counter.AddRow(samples.data(), std::size_t{kWidth} * kHeight);
    EXPECT_EQ(held.counts, counter.Counts());
    ASSERT_GT(seen.size(), 8U);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), std::uint64_t{kWidth} * kHeight);

    ASSERT_TRUE(held.early);
    const auto final = DarkestToBlack(DarkestOf(held.counts));
    const std::optional<std::vector<std::uint8_t>> early = Taken(*held.early, *final);
    ASSERT_EQ(early.has_value(), c.taken);
    if (early) {
      EXPECT_EQ(*early, WrittenAfter(decoded, *final));
    }
  }
}

TEST_F(EarlyWrite, AGuessThatFailsOrGivesNothingLeavesTheDecodeAsItIs) {
  const VImage picture = Picture(40);
  std::vector<std::uint8_t> file;
  const VImage decoded = Loaded(picture, file).copy_memory();
  struct Case {
    const char* name;
    TWriteGuess guess;
  };
  const Case cases[] = {
      {"throws", [](const TSampleCounts&) -> TGuessedWrite { throw std::runtime_error("no estimate"); }},
      {"gives nothing", [](const TSampleCounts&) { return TGuessedWrite{}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THeldDecode held = DecodeHeld(Loaded(picture, file), c.guess);
    EXPECT_EQ(test::SamplesOf<std::uint8_t>(held.held), test::SamplesOf<std::uint8_t>(decoded));
    // Counted on several threads, each region once.
    TSampleCounter counter(3, 8);
    const std::vector<std::uint8_t> samples = test::SamplesOf<std::uint8_t>(decoded);
    counter.AddRow(samples.data(), std::size_t{kWidth} * kHeight);
    EXPECT_EQ(held.counts, counter.Counts());
    ASSERT_TRUE(held.early);
    EXPECT_FALSE(Taken(*held.early, *DarkestToBlack(DarkestOf(held.counts))));
  }
}

// A picture made in tiles narrower than it, not in bands of rows (as a rotation makes it), is held
// and counted whole; its rows are never complete from the top before the end, so no pass is begun.
TEST_F(EarlyWrite, APictureMadeInTilesIsCountedWholeWithoutPasses) {
  const VImage x = VImage::xyz(300, 200).extract_band(0), y = VImage::xyz(300, 200).extract_band(1);
  const VImage wide = (x / 2).bandjoin(y + 20).bandjoin(x / 3 + y / 2).cast(VIPS_FORMAT_UCHAR).copy_memory();
  const VImage tiled = wide.rot(VIPS_ANGLE_D90).rot(VIPS_ANGLE_D270);
  const TWriteGuess guess = [](const TSampleCounts& sofar) {
    return TGuessedWrite{DarkestToBlack(DarkestOf(sofar)), true};
  };
  THeldDecode held = DecodeHeld(tiled, guess);
  const std::vector<std::uint8_t> samples = test::SamplesOf<std::uint8_t>(wide);
  EXPECT_EQ(test::SamplesOf<std::uint8_t>(held.held), samples);
  TSampleCounter counter(3, 8);
  counter.AddRow(samples.data(), std::size_t{300} * 200);
  EXPECT_EQ(held.counts, counter.Counts());
  ASSERT_TRUE(held.early);
  EXPECT_FALSE(Taken(*held.early, *DarkestToBlack(DarkestOf(held.counts))));
}

// A 16-bit picture, or no guess, is held and counted the same, with no pass begun.
TEST_F(EarlyWrite, WithoutAGuessOrOn16BitsNoPassIsBegun) {
  const VImage picture = Picture(40);
  const VImage deep = (picture.cast(VIPS_FORMAT_USHORT) * 257).cast(VIPS_FORMAT_USHORT).copy_memory();
  bool asked = false;
  const TWriteGuess guess = [&](const TSampleCounts&) {
    asked = true;
    return TGuessedWrite{};
  };
  THeldDecode held8 = DecodeHeld(picture, {});
  EXPECT_FALSE(held8.early);
  EXPECT_EQ(test::SamplesOf<std::uint8_t>(held8.held), test::SamplesOf<std::uint8_t>(picture));
  THeldDecode held16 = DecodeHeld(deep, guess);
  EXPECT_FALSE(held16.early);
  EXPECT_FALSE(asked);
  EXPECT_EQ(test::SamplesOf<std::uint16_t>(held16.held), test::SamplesOf<std::uint16_t>(deep));
  EXPECT_EQ(held16.counts[2][257 * 3], 64U);  // the dark block's level, counted in 16 bits
  EXPECT_EQ(std::accumulate(held16.counts[2].begin(), held16.counts[2].end(), std::uint64_t{0}),
            std::uint64_t{kWidth} * kHeight);
}

}  // namespace
}  // namespace detint::formats
