// A picture corrected in passes over its file is decoded once and held between the passes when it
// fits the memory a picture may take, and decoded again for the correcting pass when it does not.
// What the correcting pass writes shows which: the file is changed in place after counting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <vector>
#include <vips/vips8>

#include "files.h"
#include "formats/passes.h"
#include "formats/probe.h"
#include "formats/read_limits.h"
#include "formats/vips/vips_client.h"
#include "vips_samples.h"

namespace detint {
namespace {

using vips::VImage;

constexpr int kWidth = 64, kHeight = 48;
constexpr std::uint64_t kSampleBytes = std::uint64_t{kWidth} * kHeight * 3;

// A gradient RGB picture, its colours moved by shift.
VImage Gradient(int shift) {
  const VImage x = VImage::xyz(kWidth, kHeight).extract_band(0);
  const VImage y = VImage::xyz(kWidth, kHeight).extract_band(1);
  return (x + shift).bandjoin(y * 2 + shift).bandjoin(x + y + 40).cast(VIPS_FORMAT_UCHAR);
}

std::vector<std::uint8_t> PngOf(const VImage& image) {
  void* buffer = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(".png", &buffer, &size);
  std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  g_free(buffer);
  return bytes;
}

// The memory a test says is available; 0 for unknown.
std::uint64_t gAvailable = 1;
std::uint64_t Available() { return gAvailable; }

class HeldPicture : public ::testing::Test {
 protected:
  void TearDown() override { formats::SetReadLimits(formats::TReadLimits{}); }

  // Counts the picture in `in.png` (the first gradient), or gives it to firstPass, then rewrites the
  // file where it lies with another picture, and writes the correcting pass with identity maps: the
  // first gradient's samples when the picture was held, the other's when the file was decoded again.
  std::vector<std::uint8_t> CorrectedAfterChange(std::uint64_t available, std::uint64_t picturesAtOnce,
                                                 const std::function<void(formats::TPasses&)>& firstPass = {}) {
    gAvailable = available;
    formats::SetReadLimits(formats::TReadLimits{formats::kDefaultMaxPixels, &Available, picturesAtOnce});
    const std::string in = dir_ / "in.png", out = dir_ / "out.png";
    test::WriteBytes(in, PngOf(Gradient(10)));
    const formats::TProbe probe = formats::TProbe::Of(in);
    std::optional<formats::TPasses> passes = formats::TPasses::Open(probe);
    EXPECT_TRUE(passes);
    if (!passes) return {};
    if (firstPass) {
      firstPass(*passes);
    } else {
      const std::vector<std::uint64_t> reds = passes->Histograms()[0];
      EXPECT_EQ(std::accumulate(reds.begin(), reds.end(), std::uint64_t{0}), std::uint64_t{kWidth} * kHeight);
      EXPECT_EQ(reds[10], std::uint64_t{kHeight});  // the first column
    }

    // The same file, through the descriptor the passes keep, now holds the other picture.
    test::WriteBytes(in, PngOf(Gradient(100)));
    std::array<std::vector<std::uint16_t>, 3> identity;
    for (auto& channel : identity) {
      channel.resize(256);
      std::iota(channel.begin(), channel.end(), std::uint16_t{0});
    }
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    passes->WriteMapped(identity, nullptr, 8, formats::TFileFormat::Png, 95, fd);
    ::close(fd);
    return test::SamplesOf<std::uint8_t>(VImage::new_from_file(out.c_str()).copy_memory());
  }

  const test::TTempDir dir_;
};

TEST_F(HeldPicture, IsDecodedOnceWhenItFitsAndAgainWhenItDoesNot) {
  const std::vector<std::uint8_t> first = test::SamplesOf<std::uint8_t>(Gradient(10));
  const std::vector<std::uint8_t> second = test::SamplesOf<std::uint8_t>(Gradient(100));
  ASSERT_NE(first, second);
  struct Case {
    const char* name;
    std::uint64_t available, picturesAtOnce;
    bool held;
  };
  const Case cases[] = {
      {"a quarter of the memory", 4 * kSampleBytes, 1, true},
      {"more than a quarter", 4 * kSampleBytes - 4, 1, false},
      {"a quarter of each job's share", 4 * 3 * kSampleBytes, 3, true},
      {"more than a job's share", 4 * 3 * kSampleBytes, 4, false},
      {"memory unknown: a small picture", 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CorrectedAfterChange(c.available, c.picturesAtOnce), c.held ? first : second);
  }
}

// Rectangles visited on libvips' threads hold the picture as the counting pass does, and give each
// pixel once; the rows visited after them come from the picture held, or from the file again.
TEST_F(HeldPicture, RectanglesHoldThePictureAsTheCountingPassDoes) {
  const std::vector<std::uint8_t> first = test::SamplesOf<std::uint8_t>(Gradient(10));
  const std::vector<std::uint8_t> second = test::SamplesOf<std::uint8_t>(Gradient(100));
  struct Case {
    const char* name;
    std::uint64_t available;
    bool held;
  };
  const Case cases[] = {
      {"a quarter of the memory", 4 * kSampleBytes, true},
      {"more than a quarter", 4 * kSampleBytes - 4, false},
      {"memory unknown: a small picture", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> rows;
    const std::vector<std::uint8_t> written = CorrectedAfterChange(c.available, 1, [&](formats::TPasses& passes) {
      std::mutex lock;
      std::vector<std::uint8_t> seen(kSampleBytes);
      std::vector<int> times(std::size_t{kWidth} * kHeight);
      EXPECT_TRUE(passes.VisitRects([&](const formats::TSampleRect& r) {
        const std::lock_guard<std::mutex> hold(lock);
        for (int j = 0; j < r.height; ++j) {
          const std::size_t at = std::size_t(r.top + j) * kWidth + std::size_t(r.left);
          std::memcpy(&seen[at * 3], static_cast<const std::uint8_t*>(r.samples) + std::size_t(j) * r.stride,
                      std::size_t(r.width) * 3);
          for (int i = 0; i < r.width; ++i) ++times[at + std::size_t(i)];
        }
      }));
      EXPECT_EQ(seen, first);
      EXPECT_EQ(times, std::vector<int>(times.size(), 1));
      // The file changes under the passes now; VisitRows reads it after the change.
      test::WriteBytes(dir_ / "in.png", PngOf(Gradient(100)));
      passes.VisitRows([&](int, const void* row) {
        const auto* samples = static_cast<const std::uint8_t*>(row);
        rows.insert(rows.end(), samples, samples + std::size_t{kWidth} * 3);
      });
    });
    EXPECT_EQ(rows, c.held ? first : second);
    EXPECT_EQ(written, c.held ? first : second);
  }
}

// What the visitor throws reaches the caller, whether the picture is held or decoded again.
TEST_F(HeldPicture, WhatARectanglesVisitorThrowsReachesTheCaller) {
  for (const std::uint64_t available : {4 * kSampleBytes, kSampleBytes}) {
    SCOPED_TRACE(available);
    gAvailable = available;
    formats::SetReadLimits(formats::TReadLimits{formats::kDefaultMaxPixels, &Available, 1});
    const std::string in = dir_ / "in.png";
    test::WriteBytes(in, PngOf(Gradient(10)));
    std::optional<formats::TPasses> passes = formats::TPasses::Open(formats::TProbe::Of(in));
    ASSERT_TRUE(passes);
    EXPECT_THROW(passes->VisitRects([](const formats::TSampleRect&) { throw std::bad_alloc(); }), std::bad_alloc);
  }
}

}  // namespace
}  // namespace detint
