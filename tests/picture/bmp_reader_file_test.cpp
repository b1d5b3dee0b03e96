// Tests of reading BMP files from the disk: what is not a regular file, reads that fail or come up
// short, and the check of the free memory before a big picture is made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "files.h"
#include "picture/bmp_format.h"
#include "picture/bmp_reader.h"
#include "picture/errors.h"
#include "picture/memory.h"
#include "pixels.h"

namespace detint {
namespace {

using test::GoldenPath;
using test::ReadBytes;
using test::WriteBytes;

const char* kReadError = "ストリームからの読み取りエラー";

std::string OutOfMemoryText() { return std::string("システム エラー。コード: 8。\n") + std::strerror(ENOMEM); }

// The message a load ends with, or "" when it loads. Gives up after a few seconds, so that a load
// that blocks fails the test instead of holding it up; the blocked thread is left behind.
std::string LoadOutcome(const std::function<TBitmap()>& load) {
  auto outcome = std::make_shared<std::promise<std::string>>();
  std::future<std::string> result = outcome->get_future();
  std::thread([outcome, load] {
    try {
      load();
      outcome->set_value("");
    } catch (const Exception& e) {
      outcome->set_value(e.Message());
    }
  }).detach();
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return "(still loading after 10 s)";
  return result.get();
}

// A named pipe and character devices are refused when opened, even with no writer at the pipe's
// other end and with a device that never ends.
TEST(LoadBmpFile, NotARegularFile) {
  test::TTempDir dir;
  const std::string fifo = dir / "pipe.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"named pipe without a writer", fifo},
      {"endless device", "/dev/zero"},
      {"empty device", "/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.path;
    EXPECT_EQ(LoadOutcome([path] { return LoadBmp(path); }),
              "ファイル " + path + " は開けません。 " + std::strerror(EINVAL) + " ");
  }
}

// A reader that forwards to the system call, except where the case's step says otherwise.
struct TScriptedReader {
  // Called with the number of the call (from 1) before each read; may fail it by returning
  // a value other than nullopt (setting errno), or change the arguments.
  std::function<std::optional<ssize_t>(int call, std::size_t& n)> step;
  int calls = 0;

  TFileReader Reader() {
    TFileReader reader;
    reader.pread = [this](int fd, void* buffer, std::size_t n, off_t offset) -> ssize_t {
      ++calls;
      if (step) {
        if (const std::optional<ssize_t> r = step(calls, n)) return *r;
      }
      return ::pread(fd, buffer, n, offset);
    };
    return reader;
  }
};

// Reads through the seam: a device error fails the load, an interrupted read is retried, a read
// that gives fewer bytes than asked is continued, and a file found shorter than it was when
// opened is a read error.
TEST(LoadBmpFile, FailingAndShortReads) {
  test::TTempDir dir;
  struct Case {
    const char* name;
    const char* fixture;
    // What the reader does at each call; path is the file being read.
    std::function<std::optional<ssize_t>(int call, std::size_t& n, const std::string& path)> step;
    std::string message;  // "" when it must load with the fixture's pixels
  };
  auto fail = [](int error) -> std::optional<ssize_t> {
    errno = error;
    return -1;
  };
  const Case cases[] = {
      {"device error at the first read", "f_rgb24.bmp",
       [&](int, std::size_t&, const std::string&) { return fail(EIO); }, kReadError},
      // Reads 1 to 3 are the file header, the header size and the header; 4 the pixel data.
      {"device error in the pixel data", "f_rgb24.bmp",
       [&](int call, std::size_t&, const std::string&) { return call == 4 ? fail(EIO) : std::nullopt; }, kReadError},
      {"device error in the colour table", "f_pal8.bmp",
       [&](int call, std::size_t&, const std::string&) { return call == 4 ? fail(EIO) : std::nullopt; }, kReadError},
      {"interrupted reads are retried", "f_rgb24.bmp",
       [&](int call, std::size_t&, const std::string&) { return call % 2 == 1 ? fail(EINTR) : std::nullopt; }, ""},
      {"one byte at a time", "f_pal8.bmp",
       [](int, std::size_t& n, const std::string&) -> std::optional<ssize_t> {
         n = 1;
         return std::nullopt;
       },
       ""},
      {"one byte at a time, run-length file", "f_pal4_rle.bmp",
       [](int, std::size_t& n, const std::string&) -> std::optional<ssize_t> {
         n = 1;
         return std::nullopt;
       },
       ""},
      {"end of file in the pixel data", "f_rgb24.bmp",
       [](int call, std::size_t&, const std::string&) { return call == 4 ? std::optional<ssize_t>(0) : std::nullopt; },
       kReadError},
      {"file shrinks after its headers", "f_rgb24.bmp",
       [](int call, std::size_t&, const std::string& path) -> std::optional<ssize_t> {
         if (call == 4 && ::truncate(path.c_str(), 60) != 0) return -1;
         return std::nullopt;
       },
       kReadError},
      {"run-length file shrinks before its bytes are kept", "f_pal8_rle.bmp",
       [](int call, std::size_t&, const std::string& path) -> std::optional<ssize_t> {
         if (call == 5 && ::truncate(path.c_str(), 100) != 0) return -1;
         return std::nullopt;
       },
       kReadError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "in.bmp";
    WriteBytes(path, ReadBytes(GoldenPath(c.fixture)));
    TScriptedReader scripted;
    scripted.step = [&](int call, std::size_t& n) { return c.step(call, n, path); };
    const TFileReader reader = scripted.Reader();
    std::optional<TBitmap> loaded;
    const std::string outcome = LoadOutcome([&] { return *(loaded = LoadBmp(path, nullptr, reader)); });
    EXPECT_EQ(outcome, c.message);
    EXPECT_GT(scripted.calls, 0);
    if (c.message.empty() && loaded) {
      EXPECT_TRUE(test::SamePixels(*loaded, LoadBmp(GoldenPath(c.fixture))));
    }
  }
}

// The two older forms read through the system call.
TEST(LoadBmpFile, SystemReaderByDefault) {
  TReadNotes notes;
  const TBitmap a = LoadBmp(GoldenPath("f_rgb24.bmp"), &notes);
  const TBitmap b = LoadBmp(GoldenPath("f_rgb24.bmp"), nullptr, SystemFileReader());
  EXPECT_TRUE(test::SamePixels(a, b));
  EXPECT_FALSE(notes.pixelDataShort);
}

// Puts a fixed free-memory figure in place for one test.
class TFreeMemory {
 public:
  explicit TFreeMemory(std::uint64_t bytes) {
    SetAvailableMemorySource([this, bytes] {
      ++asked;
      return bytes;
    });
  }
  ~TFreeMemory() { SetAvailableMemorySource({}); }
  TFreeMemory(const TFreeMemory&) = delete;
  TFreeMemory& operator=(const TFreeMemory&) = delete;
  int asked = 0;
};

// The headers of a 32-bit picture of 8192 x 8192 pixels (256 MiB) with no pixel data.
std::vector<std::uint8_t> HugePictureHeaders() {
  std::vector<std::uint8_t> bytes = ReadBytes(GoldenPath("f_rgb32.bmp"));
  bytes.resize(54);
  bmp::Put32(bytes.data() + 18, 8192);
  bmp::Put32(bytes.data() + 22, 8192);
  return bytes;
}

constexpr std::uint64_t kMiB = 1u << 20;

// A small file whose header claims 256 MiB of pixels: refused as lack of memory up front when
// less is free, made (and read as short) when more is free or the figure is unknown; small
// pictures never ask.
TEST(LoadBmpFile, FreeMemoryCheck) {
  test::TTempDir dir;
  const std::string huge = dir / "huge.bmp";
  WriteBytes(huge, HugePictureHeaders());
  struct Case {
    const char* name;
    std::string path;
    std::uint64_t free;
    std::string message;
    bool asks;
  };
  const Case cases[] = {
      {"256 MiB claimed, 128 MiB free", huge, 128 * kMiB, OutOfMemoryText(), true},
      {"256 MiB claimed, 1 GiB free", huge, 1024 * kMiB, "", true},
      {"256 MiB claimed, free memory unknown", huge, 0, "", true},
      {"small picture, 1 MiB free", GoldenPath("f_rgb24.bmp"), kMiB, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFreeMemory free(c.free);
    TReadNotes notes;
    std::optional<TBitmap> loaded;
    const std::string path = c.path;
    EXPECT_EQ(LoadOutcome([&] { return *(loaded = LoadBmp(path, &notes)); }), c.message);
    EXPECT_EQ(free.asked > 0, c.asks);
    if (c.message.empty() && c.asks && loaded) {
      EXPECT_EQ(loaded->Width(), 8192);
      EXPECT_TRUE(notes.pixelDataShort);
      EXPECT_EQ(notes.completeRows, 0);
      EXPECT_EQ(loaded->Pixel(8191, 0), 0u);
    }
  }
  // With the system's own figure: any machine that runs these tests has 256 MiB free.
  ASSERT_GT(AvailableMemory(), 256 * kMiB);
  EXPECT_EQ(LoadOutcome([&] { return LoadBmp(huge); }), "");
}

// A colour table or a run-length file of 64 MiB is checked against the free memory too.
TEST(LoadBmpFile, FreeMemoryCheckOfTableAndRunLengthBytes) {
  struct Case {
    const char* name;
    const char* fixture;
    std::uint32_t coloursUsed;  // 0: the fixture's
  };
  const Case cases[] = {
      {"colour table of 16 Mi entries", "f_pal8.bmp", 16u << 20},
      {"run-length file of 64 MiB", "f_pal8_rle.bmp", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = ReadBytes(GoldenPath(c.fixture));
    if (c.coloursUsed != 0) bmp::Put32(bytes.data() + 46, c.coloursUsed);
    bytes.resize(64 * kMiB + 64);  // zero runs end each row at once
    for (const std::uint64_t free : {32 * kMiB, std::uint64_t{0}}) {
      SCOPED_TRACE(free);
      TFreeMemory limit(free);
      std::string message;
      try {
        ReadBmp(bytes.data(), bytes.size());
      } catch (const Exception& e) {
        message = e.Message();
      }
      EXPECT_EQ(message, free != 0 ? OutOfMemoryText() : "");
      EXPECT_EQ(limit.asked, 1);
    }
  }
}

// The free-memory figure as a meminfo file gives it.
TEST(AvailableMemory, FromAMeminfoFile) {
  test::TTempDir dir;
  struct Case {
    const char* name;
    const char* text;  // nullptr: no such file
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"the line among others", "MemTotal: 4000 kB\nMemFree: 10 kB\nMemAvailable:     2048 kB\nBuffers: 1 kB\n",
       2048 * 1024},
      {"no such line", "MemTotal: 4000 kB\nMemFree: 10 kB\n", 0},
      {"empty file", "", 0},
      {"no such file", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "meminfo";
    std::remove(path.c_str());
    if (c.text != nullptr) WriteBytes(path, std::vector<std::uint8_t>(c.text, c.text + std::strlen(c.text)));
    EXPECT_EQ(AvailableMemory(path.c_str()), c.expected);
  }
  EXPECT_GT(AvailableMemory(), 0u) << "this system's own figure";
}

// An allocation the system refuses is the out-of-memory error, not a crash.
TEST(AvailableMemory, RefusedAllocation) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer ends the process on a request this size";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer ends the process on a request this size";
#endif
#endif
  TFreeMemory unknown(0);
  std::string message;
  try {
    AllocateBytes(std::size_t{1} << 62, false);
  } catch (const Exception& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, OutOfMemoryText());
}

}  // namespace
}  // namespace detint
