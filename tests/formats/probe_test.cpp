// The one look at an input: the readers take the file the probe opened, never its name again.
#include "formats/probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <numeric>
#include <string>
#include <thread>
#include <vips/vips8>

#include "files.h"
#include "formats/errors.h"
#include "formats/passes.h"
#include "formats/vips/vips_client.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "picture/errors.h"

namespace detint {
namespace {

using vips::VImage;

// A 5 x 3 RGB picture whose red samples are 10, 11, 12, 13, 14 along each row.
VImage Small() {
  const VImage x = VImage::xyz(5, 3).extract_band(0);
  return (x + 10).bandjoin(x + 50).bandjoin(x + 90).cast(VIPS_FORMAT_UCHAR);
}

// Once probed, every reader reads the file even after its name is gone: nothing opens it again.
TEST(Probe, ReadersTakeTheFileItOpened) {
  const test::TTempDir dir;
  const struct {
    const char* name;
    formats::TReadFormat format;
  } cases[] = {
      {"p.bmp", formats::TReadFormat::Bmp},   {"p.png", formats::TReadFormat::Png},
      {"p.jpg", formats::TReadFormat::Jpeg},  {"p.tif", formats::TReadFormat::Tiff},
      {"p.webp", formats::TReadFormat::Webp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    if (c.format == formats::TReadFormat::Bmp) {
      TBitmap picture(5, 3, 24);
      picture.SetPixel(0, 0, MakeColor(10, 50, 90));
      SaveBmp(picture, path);
    } else {
      Small().write_to_file(path.c_str());
    }
    const formats::TProbe probe = formats::TProbe::Of(path);
    ASSERT_NE(probe.File(), nullptr);
    EXPECT_EQ(probe.Format(), c.format);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    if (c.format == formats::TReadFormat::Bmp) {
      EXPECT_EQ(LoadBmpFrom(probe.File()->Fd(), path, nullptr).Width(), 5);
      continue;
    }
    EXPECT_EQ(formats::ReadSampleRaster(probe.File()->Fd(), c.format).Width(), 5);
    std::optional<formats::TPasses> passes = formats::TPasses::Open(probe);
    ASSERT_TRUE(passes);
    EXPECT_EQ(passes->Header().height, 3);
    const std::vector<std::uint64_t> reds = passes->Histograms()[0];
    EXPECT_EQ(std::accumulate(reds.begin(), reds.end(), std::uint64_t{0}), 15u);
  }
}

// A pipe is read to its end and held, and read in passes from what is held.
TEST(Probe, APipeIsHeldAndReadInPasses) {
  const test::TTempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  void* buffer = nullptr;
  std::size_t size = 0;
  Small().write_to_buffer(".png", &buffer, &size);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) {
      (void)!::write(fd, buffer, size);
      ::close(fd);
    }
  });
  const formats::TProbe probe = formats::TProbe::Of(fifo);
  writer.join();
  g_free(buffer);
  EXPECT_EQ(probe.File(), nullptr);
  EXPECT_EQ(probe.Bytes().size(), size);
  EXPECT_EQ(probe.Format(), formats::TReadFormat::Png);
  std::optional<formats::TPasses> passes = formats::TPasses::Open(probe);
  ASSERT_TRUE(passes);
  EXPECT_EQ(passes->Histograms()[0][14], 3u);
}

// A stream of no picture format is refused at its first bytes: /dev/zero, which never ends, is
// not read on. What cannot be opened fails with the BMP reader's own message.
TEST(Probe, RefusalsComeFirst) {
  try {
    formats::TProbe::Of("/dev/zero");
    ADD_FAILURE() << "read /dev/zero";
  } catch (const formats::EFormatError& e) {
    EXPECT_NE(e.Message().find("unknown content"), std::string::npos) << e.Message();
  }
  const test::TTempDir dir;
  for (const std::string& path : {dir / "missing.bmp", dir.Path()}) {
    SCOPED_TRACE(path);
    std::string expected, got;
    try {
      LoadBmp(path);
    } catch (const Exception& e) {
      expected = e.Message();
    }
    try {
      formats::TProbe::Of(path);
    } catch (const Exception& e) {
      got = e.Message();
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(got, expected);
  }
}

// A regular file only: what Of would wait on or read to its end is refused as the BMP reader
// refuses it, with nothing read; a regular file is opened as Of opens it.
TEST(Probe, OfFileReadsNoStream) {
  const test::TTempDir dir;
  const std::string fifo = dir / "pipe.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir.Path(), dir / "missing.bmp"}) {
    SCOPED_TRACE(path);
    std::string expected = "(read)";
    try {
      LoadBmp(path);
    } catch (const Exception& e) {
      expected = e.Message();
    }
    // A probe that waited on the pipe, which has no writer, is let go by a writer once it fails.
    std::promise<std::string> outcome;
    std::thread probing([&] {
      try {
        formats::TProbe::OfFile(path);
        outcome.set_value("(read)");
      } catch (const Exception& e) {
        outcome.set_value(e.Message());
      }
    });
    std::future<std::string> got = outcome.get_future();
    if (got.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "waited on " << path;
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    probing.join();
    EXPECT_EQ(got.get(), expected);
  }
  const std::string path = dir / "p.bmp";
  SaveBmp(TBitmap(5, 3, 24), path);
  const formats::TProbe probe = formats::TProbe::OfFile(path);
  ASSERT_NE(probe.File(), nullptr);
  EXPECT_EQ(probe.Format(), formats::TReadFormat::Bmp);
  EXPECT_EQ(LoadBmpFrom(probe.File()->Fd(), path, nullptr).Width(), 5);
}

}  // namespace
}  // namespace detint
