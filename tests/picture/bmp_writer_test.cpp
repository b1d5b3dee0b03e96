// Tests of BMP writing: the layout field by field, what is kept from the file, and safe saving.
#include "picture/bmp_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files.h"
#include "picture/bmp_format.h"
#include "picture/bmp_reader.h"
#include "picture/errors.h"
#include "pixels.h"

namespace detint {
namespace {

using bmp::Get16;
using bmp::Get32;
using test::GoldenPath;
using test::ReadBytes;

TEST(BmpWriter, LayoutOfANewPicture) {
  TBitmap p(3, 2, 8);
  // White is entry 215 of the default table's colour cube, and again its last entry, 255:
  // the lower index is stored.
  p.SetPixel(0, 0, MakeColor(255, 255, 255));
  const std::vector<std::uint8_t> b = EncodeBmp(p);
  const std::uint32_t offset = 14 + 40 + 4 * 256;
  ASSERT_EQ(b.size(), offset + 2 * 4u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Get32(&b[2]), b.size());
  EXPECT_EQ(Get32(&b[6]), 0u);
  EXPECT_EQ(Get32(&b[10]), offset);
  EXPECT_EQ(Get32(&b[14]), 40u);
  EXPECT_EQ(Get32(&b[18]), 3u);
  EXPECT_EQ(Get32(&b[22]), 2u);
  EXPECT_EQ(Get16(&b[26]), 1u);
  EXPECT_EQ(Get16(&b[28]), 8u);
  EXPECT_EQ(Get32(&b[30]), 0u);
  EXPECT_EQ(Get32(&b[34]), 8u);
  EXPECT_EQ(Get32(&b[38]), 0u);
  EXPECT_EQ(Get32(&b[42]), 0u);
  EXPECT_EQ(Get32(&b[46]), 256u);
  EXPECT_EQ(Get32(&b[50]), 0u);
  EXPECT_EQ(Get32(&b[54 + 4 * 255]), 0x00FFFFFFu) << "blue first, reserved 0";
  // Bottom-up: the top row, holding the written pixel, is stored last.
  const std::vector<std::uint8_t> rows(b.begin() + offset, b.end());
  EXPECT_EQ(rows, (std::vector<std::uint8_t>{0, 0, 0, 0, 215, 0, 0, 0}));
}

TEST(BmpWriter, TopDownBitFields) {
  TBitmapFormat f;
  f.width = 1;
  f.height = 2;
  f.bitsPerPixel = 32;
  f.topDown = true;
  f.bitFields = true;
  f.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
  TBitmap p(f);
  p.SetPixel(0, 0, MakeColor(1, 2, 3));
  const std::vector<std::uint8_t> b = EncodeBmp(p);
  ASSERT_EQ(b.size(), 14 + 40 + 12 + 8u);
  EXPECT_EQ(Get32(&b[10]), 66u);
  EXPECT_EQ(static_cast<std::int32_t>(Get32(&b[22])), -2);
  EXPECT_EQ(Get32(&b[30]), 3u);
  EXPECT_EQ(Get32(&b[46]), 0u);
  EXPECT_EQ(Get32(&b[54]), 0xFFu);
  EXPECT_EQ(Get32(&b[58]), 0xFF00u);
  EXPECT_EQ(Get32(&b[62]), 0xFF0000u);
  EXPECT_EQ(Get32(&b[66]), 0x00030201u) << "top row first, red in the low byte";
}

TEST(BmpWriter, EmptyPictureIsZeroBytes) {
  EXPECT_TRUE(EncodeBmp(TBitmap()).empty());
  EXPECT_TRUE(EncodeBmp(TBitmap(0, 0, 8)).empty()) << "0 x 0 is empty in any format";
  EXPECT_EQ(EncodeBmp(TBitmap(0, 3, 8)).size(), 14 + 40 + 4 * 256u) << "0 x 3 is not";
  test::TTempDir dir;
  SaveBmp(TBitmap(), dir / "empty");
  EXPECT_TRUE(ReadBytes(dir / "empty").empty());
  EXPECT_EQ(LoadBmp(dir / "empty").Width(), 0);
}

// A core-header file is written back with its header and 3-byte table, also after a write.
TEST(BmpWriter, CoreHeaderWriteBack) {
  TBitmap p = LoadBmp(GoldenPath("f_pal8_core.bmp"));
  p.SetPixel(0, 0, MakeColor(255, 0, 0));
  const std::vector<std::uint8_t> b = EncodeBmp(p);
  ASSERT_EQ(b.size(), 14 + 12 + 3 * 256 + 8 * 7u);
  EXPECT_EQ(Get32(&b[10]), 14 + 12 + 3 * 256u);
  EXPECT_EQ(Get32(&b[14]), 12u);
  EXPECT_EQ(Get16(&b[18]), 5u);
  EXPECT_EQ(Get16(&b[20]), 7u);
  EXPECT_EQ(Get16(&b[22]), 1u);
  EXPECT_EQ(Get16(&b[24]), 8u);
  const TBitmap back = ReadBmp(b.data(), b.size());
  EXPECT_EQ(back.Pixel(0, 0), MakeColor(255, 0, 0));
  EXPECT_TRUE(back.HeaderValues().coreHeader);
}

// The run-length file's bytes are saved until the first pixel write, copies included; then
// the picture is saved uncompressed in the format it was decoded into.
TEST(BmpWriter, RunLengthBytesKeptUntilTheFirstWrite) {
  for (const char* name : {"f_pal8_rle.bmp", "f_pal4_rle.bmp"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> file = ReadBytes(GoldenPath(name));
    TBitmap p = LoadBmp(GoldenPath(name));
    const TBitmap copy = p;
    TLevelMap identity;
    for (auto& channel : identity.channel) {
      for (int v = 0; v < 256; ++v) channel[v] = static_cast<std::uint8_t>(v);
    }
    p.MapLevels(identity, p, 0, 0);  // covers no pixel
    EXPECT_TRUE(EncodeBmp(p) == file);

    p.SetPixel(4, 0, MakeColor(255, 0, 0));
    const std::vector<std::uint8_t> b = EncodeBmp(p);
    EXPECT_EQ(Get32(&b[30]), 0u) << "uncompressed";
    EXPECT_EQ(Get16(&b[28]), p.BitsPerPixel());
    const TBitmap back = ReadBmp(b.data(), b.size());
    EXPECT_EQ(back.Pixel(4, 0), MakeColor(255, 0, 0));
    EXPECT_EQ(back.Pixel(1, 1), MakeColor(255, 0, 0));
    EXPECT_EQ(back.Pixel(0, 0), MakeColor(0, 0, 255));
    EXPECT_TRUE(EncodeBmp(copy) == file);

    TBitmap mapped = copy;
    copy.MapLevels(identity, mapped, 1, 0);
    EXPECT_FALSE(mapped.RunLengthFile()) << "a map that covers pixels is a write";
  }
}

TEST(BmpWriter, ImportantColoursBecomeZeroOnceWritten) {
  TBitmap p = LoadBmp(GoldenPath("f_pal8.bmp"));
  EXPECT_EQ(Get32(&EncodeBmp(p)[50]), 3u);
  const TBitmap unchanged = p;
  p.SetPixel(0, 0, 0);
  EXPECT_EQ(Get32(&EncodeBmp(p)[50]), 0u);
  EXPECT_EQ(Get32(&EncodeBmp(TBitmap(p))[50]), 0u);
  EXPECT_EQ(Get32(&EncodeBmp(unchanged)[50]), 3u);
}

// Every format saves and reloads the same pixels, odd widths and both row orders included.
TEST(BmpWriter, RoundTripInEveryFormat) {
  for (const int bpp : {1, 4, 8, 16, 24, 32}) {
    for (const bool topDown : {false, true}) {
      SCOPED_TRACE(::testing::Message() << bpp << (topDown ? " top-down" : ""));
      TBitmapFormat f;
      f.width = 5;
      f.height = 7;
      f.bitsPerPixel = bpp;
      f.topDown = topDown;
      if (bpp <= 8) f.colourTable = {MakeColor(0, 0, 255), MakeColor(255, 0, 0)};
      TBitmap p(f);
      test::PaintF(p, MakeColor(255, 0, 0), MakeColor(0, 0, 255));
      test::TTempDir dir;
      SaveBmp(p, dir / "f.bmp");
      const TBitmap back = LoadBmp(dir / "f.bmp");
      TBitmap expected(5, 7, 24);
      test::PaintF(expected, MakeColor(255, 0, 0), MakeColor(0, 0, 255));
      EXPECT_TRUE(test::SamePixels(back, expected));
      EXPECT_EQ(back.BitsPerPixel(), bpp);
      EXPECT_EQ(back.TopDown(), topDown);
    }
  }
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(SaveBmp, PermissionBitsAndLinks) {
  test::TTempDir dir;
  const TBitmap f = LoadBmp(GoldenPath("f_rgb24.bmp"));

  const mode_t mask = ::umask(022);
  SaveBmp(f, dir / "new.bmp");
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir / "new.bmp"), 0644u);

  test::WriteBytes(dir / "old.bmp", {1, 2, 3});
  ::chmod((dir / "old.bmp").c_str(), 0640);
  SaveBmp(f, dir / "old.bmp");
  EXPECT_EQ(ModeOf(dir / "old.bmp"), 0640u);
  EXPECT_TRUE(ReadBytes(dir / "old.bmp") == ReadBytes(GoldenPath("f_rgb24.bmp")));

  // Saving through a link writes the file it points at and leaves the link a link.
  ASSERT_EQ(::symlink("old.bmp", (dir / "link.bmp").c_str()), 0);
  SaveBmp(TBitmap(), dir / "link.bmp");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.bmp"));
  EXPECT_TRUE(ReadBytes(dir / "old.bmp").empty());
  EXPECT_EQ(dir.Names().size(), 3u) << "no temporary file left";
}

// A failing device at any point: the old file stays exactly as it was, nothing new is left.
TEST(SaveBmp, FailedWritesLeaveTheOldFile) {
  const TBitmap f = LoadBmp(GoldenPath("f_rgb24.bmp"));
  struct Case {
    const char* name;
    int failAtCall;  // the write call that fails (0: none)
    int failErrno;
    bool fsyncFails;
    bool zeroWrite;
  };
  const Case cases[] = {
      {"disk full at the headers", 1, ENOSPC, false, false},
      {"disk full at the pixels", 2, ENOSPC, false, false},
      {"device error", 2, EIO, false, false},
      {"write of nothing", 2, 0, false, true},
      {"flush fails", 0, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    test::WriteBytes(dir / "pic.bmp", old);
    int calls = 0;
    TFileWriter writer = SystemFileWriter();
    const auto realWrite = writer.write;
    writer.write = [&](int fd, const void* data, std::size_t n) -> ssize_t {
      if (++calls != c.failAtCall) return realWrite(fd, data, n);
      if (c.zeroWrite) return 0;
      errno = c.failErrno;
      return -1;
    };
    if (c.fsyncFails) {
      writer.fsync = [](int) {
        errno = EIO;
        return -1;
      };
    }
    try {
      SaveBmp(f, dir / "pic.bmp", writer);
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.Message(), "ストリームへの書き込みエラー");
    }
    EXPECT_TRUE(ReadBytes(dir / "pic.bmp") == old);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"pic.bmp"});
  }
}

TEST(SaveBmp, PartialWritesAreCompleted) {
  const TBitmap f = LoadBmp(GoldenPath("f_rgb24.bmp"));
  test::TTempDir dir;
  TFileWriter writer = SystemFileWriter();
  writer.write = [](int fd, const void* data, std::size_t n) { return ::write(fd, data, std::min<std::size_t>(n, 7)); };
  SaveBmp(f, dir / "pic.bmp", writer);
  EXPECT_TRUE(ReadBytes(dir / "pic.bmp") == ReadBytes(GoldenPath("f_rgb24.bmp")));
}

TEST(SaveBmp, TargetsThatCannotBeCreated) {
  test::TTempDir dir;
  test::WriteBytes(dir / "file", {1});
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::string name;
    std::string description;
  };
  const Case cases[] = {
      {"no-such-folder/pic.bmp", "No such file or directory"},
      {"file/pic.bmp", "Not a directory"},
      {"folder", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      SaveBmp(TBitmap(), dir / c.name);
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "ファイル \"" + (dir / c.name) + "\" を作成できません。" + c.description);
    }
  }
  EXPECT_EQ(ReadBytes(dir / "file"), std::vector<std::uint8_t>{1});
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

// Runs the save as an unprivileged user where the test runs as root, who writes into any folder.
// True when the save failed with EFCreateError.
bool SaveFailsToCreate(const std::string& path) {
  const auto attempt = [&] {
    try {
      SaveBmp(TBitmap(), path);
    } catch (const EFCreateError&) {
      return true;
    }
    return false;
  };
  return ::geteuid() != 0 ? attempt() : test::InChildAs(65534, attempt);
}

TEST(SaveBmp, ReadOnlyFolder) {
  test::TTempDir dir;
  test::WriteBytes(dir / "pic.bmp", {'o', 'l', 'd'});
  // The file itself may be written by anyone; only the folder refuses a new file.
  ::chmod((dir / "pic.bmp").c_str(), 0666);
  ::chmod(dir.Path().c_str(), 0555);
  EXPECT_TRUE(SaveFailsToCreate(dir / "pic.bmp"));
  ::chmod(dir.Path().c_str(), 0755);
  EXPECT_EQ(ReadBytes(dir / "pic.bmp"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(dir.Names().size(), 1u);
}

// /dev/null is written into, never replaced: a rename over it would break it for every program.
TEST(SaveBmp, DevNullStaysADevice) {
  struct stat before;
  ASSERT_EQ(::stat("/dev/null", &before), 0);
  SaveBmp(LoadBmp(GoldenPath("f_rgb24.bmp")), "/dev/null");
  struct stat after;
  ASSERT_EQ(::stat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// The window shows the fixed text; the command line adds the system's reason.
TEST(SaveBmp, WriteErrorsCarryTheirReason) {
  test::TTempDir dir;
  TFileWriter writer;
  writer.write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  try {
    SaveBmp(LoadBmp(GoldenPath("f_rgb24.bmp")), dir / "pic.bmp", writer);
    ADD_FAILURE() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "ストリームへの書き込みエラー");
    EXPECT_EQ(e.ErrorNumber(), ENOSPC);
    EXPECT_EQ(e.Reason(), "No space left on device");
  }
  EXPECT_TRUE(dir.Names().empty());
}

// Root may write any file, but a file that nobody may write is left as it is.
TEST(SaveBmp, ReadOnlyFileRefusedAlsoForRoot) {
  test::TTempDir dir;
  test::WriteBytes(dir / "pic.bmp", {'o', 'l', 'd'});
  ::chmod((dir / "pic.bmp").c_str(), 0444);
  try {
    SaveBmp(TBitmap(), dir / "pic.bmp");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.ErrorNumber(), EACCES);
    EXPECT_EQ(e.Message(), "ファイル \"" + (dir / "pic.bmp") + "\" を作成できません。Permission denied");
  }
  EXPECT_EQ(ReadBytes(dir / "pic.bmp"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(ModeOf(dir / "pic.bmp"), 0444u);
  EXPECT_EQ(dir.Names().size(), 1u);
}

}  // namespace
}  // namespace detint
