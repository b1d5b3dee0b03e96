// Tests of safe file writing: failures at every call, the kinds of target, links, what a
// replaced file keeps, and fatal signals in the middle of a save.
#include "files/safe_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>

#include "files.h"
#include "files/errors.h"

namespace detint {
namespace {

using test::ReadBytes;
using test::TTempDir;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

struct stat StatusOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

// The errno of the EFCreateError or EWriteError that f throws; nullopt when it throws neither.
template <typename TError, typename TCall>
std::optional<int> ErrorOf(const TCall& f) {
  try {
    f();
  } catch (const TError& e) {
    return e.ErrorNumber();
  } catch (const Exception& e) {
    ADD_FAILURE() << "other error: " << e.Message();
  }
  return std::nullopt;
}

// Two pieces, so that a writer failing at its second call has already written over something.
struct TTwoPieces {
  std::string head = "NEW-HEAD|";
  std::string body = "new body";
  TBytePiece pieces[2] = {{head.data(), head.size()}, {body.data(), body.size()}};
  std::string Whole() const { return head + body; }
};

const std::string kOld(100, 'o');  // longer than the new bytes: a restore must give back its tail

// A target of one or two hard links; the second link makes the save write into the old file.
void MakeTarget(const TTempDir& dir, bool hardLinked) {
  test::WriteBytes(dir / "pic", Bytes(kOld));
  if (hardLinked) {
    ASSERT_EQ(::link((dir / "pic").c_str(), (dir / "other").c_str()), 0);
  }
}

std::vector<std::string> TargetNames(bool hardLinked) {
  return hardLinked ? std::vector<std::string>{"other", "pic"} : std::vector<std::string>{"pic"};
}

std::vector<std::string> SortedNames(const TTempDir& dir) {
  std::vector<std::string> names = dir.Names();
  std::sort(names.begin(), names.end());
  return names;
}

// A failure at any call, whether the file is replaced or written in place: the old bytes stay
// (in every link), no temporary or backup is left, and the error says why.
TEST(WriteFileSafely, FailuresLeaveTheOldFile) {
  struct Case {
    const char* name;
    bool hardLinked;
    std::function<void(TFileWriter&)> fail;
    bool createError;  // EFCreateError rather than EWriteError
    int errorNumber;
  };
  const auto failingSecondWrite = [](int error) {
    return [error](TFileWriter& w) {
      w.write = [calls = 0, error](int fd, const void* data, std::size_t n) mutable -> ssize_t {
        if (++calls == 1) return ::write(fd, data, n);
        errno = error;
        return -1;
      };
    };
  };
  const auto failingClose = [](TFileWriter& w) {
    w.close = [](int fd) {
      ::close(fd);
      errno = EIO;
      return -1;
    };
  };
  const auto failingFsync = [](TFileWriter& w) {
    w.fsync = [](int) {
      errno = EIO;
      return -1;
    };
  };
  const auto failingRename = [](TFileWriter& w) {
    w.rename = [](const char*, const char*) {
      errno = EXDEV;
      return -1;
    };
  };
  const Case cases[] = {
      {"disk full after the first piece", false, failingSecondWrite(ENOSPC), false, ENOSPC},
      {"close fails", false, failingClose, false, EIO},
      {"rename fails", false, failingRename, true, EXDEV},
      {"in place: disk full after the first piece", true, failingSecondWrite(ENOSPC), false, ENOSPC},
      {"in place: flush fails", true, failingFsync, false, EIO},
      {"in place: close fails", true, failingClose, false, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    MakeTarget(dir, c.hardLinked);
    TFileWriter writer;
    c.fail(writer);
    const TTwoPieces bytes;
    const auto save = [&] { WriteFileSafely(dir / "pic", bytes.pieces, writer); };
    EXPECT_EQ(c.createError ? ErrorOf<EFCreateError>(save) : ErrorOf<EWriteError>(save), c.errorNumber);
    EXPECT_EQ(Text(ReadBytes(dir / "pic")), kOld);
    if (c.hardLinked) {
      EXPECT_EQ(Text(ReadBytes(dir / "other")), kOld);
    }
    EXPECT_EQ(SortedNames(dir), TargetNames(c.hardLinked));
  }
}

// Interrupted and partial writes are carried on until every byte is written.
TEST(WriteFileSafely, InterruptedAndShortWritesAreCompleted) {
  struct Case {
    const char* name;
    bool hardLinked;
    int interruptedCalls;  // the first calls fail with EINTR
    std::size_t most;      // the most bytes one call writes
  };
  const Case cases[] = {
      {"interrupted", false, 2, 1 << 20},
      {"three bytes at a time", false, 0, 3},
      {"in place: interrupted", true, 2, 1 << 20},
      {"in place: three bytes at a time", true, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    MakeTarget(dir, c.hardLinked);
    TFileWriter writer;
    writer.write = [calls = 0, c](int fd, const void* data, std::size_t n) mutable -> ssize_t {
      if (++calls <= c.interruptedCalls) {
        errno = EINTR;
        return -1;
      }
      return ::write(fd, data, std::min(n, c.most));
    };
    const TTwoPieces bytes;
    WriteFileSafely(dir / "pic", bytes.pieces, writer);
    EXPECT_EQ(Text(ReadBytes(dir / "pic")), bytes.Whole());
    EXPECT_EQ(SortedNames(dir), TargetNames(c.hardLinked));
  }
}

// Every hard link of the target sees the saved bytes: the old file is written, not replaced.
TEST(WriteFileSafely, HardLinksSeeTheNewBytes) {
  TTempDir dir;
  MakeTarget(dir, true);
  const ino_t inode = StatusOf(dir / "pic").st_ino;
  WriteFileSafely(dir / "pic", "new");
  EXPECT_EQ(Text(ReadBytes(dir / "pic")), "new");
  EXPECT_EQ(Text(ReadBytes(dir / "other")), "new");
  EXPECT_EQ(StatusOf(dir / "pic").st_ino, inode);
  EXPECT_EQ(SortedNames(dir), TargetNames(true));
}

// Two saves written in place into one file, through two of its hard links, take turns: the second
// waits until the first has written its last byte, so the file ends as one of them, never a mix.
TEST(WriteFileSafely, InPlaceSavesToOneFileTakeTurns) {
  TTempDir dir;
  MakeTarget(dir, true);
  int ready[2], gate[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(gate), 0);
  const std::string first(1000, 'A'), second(600, 'B');
  // The first save stops before its first byte until the gate opens.
  const pid_t a = ::fork();
  if (a == 0) {
    TFileWriter writer;
    bool waited = false;
    writer.write = [&](int fd, const void* data, std::size_t n) {
      char c = 0;
      if (!waited && (::write(ready[1], "r", 1) != 1 || ::read(gate[0], &c, 1) != 1)) ::_exit(3);
      waited = true;
      return ::write(fd, data, n);
    };
    const TBytePiece piece{first.data(), first.size()};
    try {
      WriteFileSafely(dir / "pic", std::span<const TBytePiece>(&piece, 1), writer);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const pid_t b = ::fork();
  if (b == 0) {
    try {
      WriteFileSafely(dir / "other", second);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(::waitpid(b, &status, WNOHANG), 0) << "the second save did not wait for the first";
  ASSERT_EQ(::write(gate[1], "g", 1), 1);
  for (const pid_t child : {a, b}) {
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (const int fd : {ready[0], ready[1], gate[0], gate[1]}) ::close(fd);
  EXPECT_EQ(Text(ReadBytes(dir / "pic")), second);
  EXPECT_EQ(SortedNames(dir), TargetNames(true));
}

// Relative links are read from their own folder, link after link; the links stay links.
TEST(WriteFileSafely, RelativeLinksLeadToTheirFile) {
  TTempDir dir;
  std::filesystem::create_directory(dir / "a");
  std::filesystem::create_directory(dir / "b");
  test::WriteBytes(dir / "b/pic", Bytes("old"));
  ASSERT_EQ(::symlink("../b/hop", (dir / "a/link").c_str()), 0);
  ASSERT_EQ(::symlink("pic", (dir / "b/hop").c_str()), 0);
  WriteFileSafely(dir / "a/link", "new");
  EXPECT_EQ(Text(ReadBytes(dir / "b/pic")), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "a/link"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "b/hop"));
  EXPECT_EQ(dir.Names().size(), 2u);
  std::vector<std::string> inB;
  for (const auto& e : std::filesystem::directory_iterator(dir / "b")) inB.push_back(e.path().filename());
  std::sort(inB.begin(), inB.end());
  EXPECT_EQ(inB, (std::vector<std::string>{"hop", "pic"})) << "no temporary left";
}

// Things that are not regular files: written into where that is what the system does with them,
// refused otherwise, and in either case left what they were.
TEST(WriteFileSafely, TargetsThatAreNotFiles) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;  // false: cannot be made here
    int refusal;                                   // 0: written into
  };
  const auto device = [](mode_t kind, dev_t number) {
    return [=](const std::string& path) { return ::mknod(path.c_str(), kind | 0666, number) == 0; };
  };
  const Case cases[] = {
      {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0777) == 0; }, EISDIR},
      {"a FIFO nobody reads", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }, ENXIO},
      {"a socket",
       [](const std::string& p) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
         const bool bound = ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         ::close(s);
         return bound;
       },
       ENXIO},
      {"a block device", device(S_IFBLK, makedev(7, 0)), EPERM},
      {"a character device (null)", device(S_IFCHR, makedev(1, 3)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    const std::string path = dir / "target";
    if (!c.make(path)) {
      std::cout << "skipped: " << c.name << " cannot be made here\n";
      continue;
    }
    const struct stat before = StatusOf(path);
    const auto save = [&] { WriteFileSafely(path, "new"); };
    if (c.refusal == 0) {
      EXPECT_NO_THROW(save());
    } else {
      EXPECT_EQ(ErrorOf<EFCreateError>(save), c.refusal);
    }
    const struct stat after = StatusOf(path);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"target"});
  }
}

// A FIFO with a reader gets the bytes, and stays a FIFO.
TEST(WriteFileSafely, FifoWithAReader) {
  TTempDir dir;
  const std::string path = dir / "fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string bytes(300000, ' ');  // more than the pipe holds: the writer waits for the reader
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);

  bool saved = false;
  std::thread save([&] {
    try {
      WriteFileSafely(path, bytes);
      saved = true;
    } catch (const Exception& e) {
      std::cerr << e.Message() << "\n";
    }
  });
  std::string got;
  for (;;) {
    pollfd p{reader, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    char buffer[65536];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    if (n == 0 || (n < 0 && errno != EAGAIN)) break;
  }
  save.join();
  ::close(reader);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(got == bytes) << got.size() << " bytes of " << bytes.size();
  EXPECT_TRUE(S_ISFIFO(StatusOf(path).st_mode));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"fifo"});
}

// A reader that goes away mid-write is a write error, not the end of the process by SIGPIPE.
TEST(WriteFileSafely, FifoWhoseReaderLeaves) {
  TTempDir dir;
  const std::string path = dir / "fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TFileWriter writer;
  writer.write = [&](int fd, const void* data, std::size_t n) {
    if (reader >= 0) ::close(reader);
    reader = -1;
    return ::write(fd, data, n);
  };
  EXPECT_EQ(ErrorOf<EWriteError>([&] { WriteFileSafely(dir / "fifo", TTwoPieces().pieces, writer); }), EPIPE);
  sigset_t pending;
  ::sigpending(&pending);
  EXPECT_EQ(::sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE left waiting";
}

// The value of an access control list as the system stores it in system.posix_acl_access:
// version 2, then (tag, permissions, id) entries in the order of their tags.
std::string AclValue(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  std::string value;
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) value.push_back(static_cast<char>(v >> (8 * i)));
  };
  put(2, 4);
  for (const auto& e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(e[2], 4);
  }
  return value;
}

constexpr std::uint32_t kNoId = 0xFFFFFFFF;
// user::rw-, user:1234:r--, group::r--, mask::r--, other::---
const std::string kAcl =
    AclValue({{0x01, 6, kNoId}, {0x02, 4, 1234}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}});

std::optional<std::string> Attribute(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(n));
}

// The replacing file carries the old one's extended attributes, its access list among them,
// and not an access list that its folder would give a new file.
TEST(WriteFileSafely, ExtendedAttributesAreKept) {
  TTempDir dir;
  test::WriteBytes(dir / "pic", Bytes("old"));
  if (::setxattr((dir / "pic").c_str(), "user.note", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
  }
  const bool acl = ::setxattr((dir / "pic").c_str(), "system.posix_acl_access", kAcl.data(), kAcl.size(), 0) == 0;
  test::WriteBytes(dir / "plain", Bytes("old"));
  const std::string folderAcl =
      AclValue({{0x01, 7, kNoId}, {0x02, 7, 4321}, {0x04, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}});
  const bool folderHasAcl =
      ::setxattr(dir.Path().c_str(), "system.posix_acl_default", folderAcl.data(), folderAcl.size(), 0) == 0;
  const mode_t mode = StatusOf(dir / "pic").st_mode;

  WriteFileSafely(dir / "pic", "new");
  WriteFileSafely(dir / "plain", "new");
  EXPECT_EQ(Text(ReadBytes(dir / "pic")), "new");
  EXPECT_EQ(Attribute(dir / "pic", "user.note"), "kept");
  EXPECT_EQ(StatusOf(dir / "pic").st_mode, mode);
  if (acl) {
    EXPECT_EQ(Attribute(dir / "pic", "system.posix_acl_access"), kAcl);
  }
  if (folderHasAcl) {
    EXPECT_EQ(Attribute(dir / "plain", "system.posix_acl_access"), std::nullopt);
  }
  EXPECT_EQ(dir.Names().size(), 2u);
}

// Another user's file that an unprivileged user may write: a new file could not take its owner,
// so the old file is written in place and keeps its owner and attributes.
TEST(WriteFileSafely, OwnerThatCannotBeGivenKeepsTheOldFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  TTempDir dir;
  ::chmod(dir.Path().c_str(), 0777);
  test::WriteBytes(dir / "pic", Bytes(kOld));
  ::chmod((dir / "pic").c_str(), 0666);
  const bool note = ::setxattr((dir / "pic").c_str(), "user.note", "kept", 4, 0) == 0;
  const ino_t inode = StatusOf(dir / "pic").st_ino;
  EXPECT_TRUE(test::InChildAs(65534, [&] {
    WriteFileSafely(dir / "pic", "new");
    return true;
  }));
  EXPECT_EQ(Text(ReadBytes(dir / "pic")), "new");
  EXPECT_EQ(StatusOf(dir / "pic").st_uid, 0u);
  EXPECT_EQ(StatusOf(dir / "pic").st_ino, inode);
  if (note) {
    EXPECT_EQ(Attribute(dir / "pic", "user.note"), "kept");
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"pic"});
}

// In a world-writable sticky folder a link is followed only when it belongs to the user who
// follows it or to the folder's owner, at every hop and wherever it stands in the path; root is
// neither unless it owns one of them.
TEST(WriteFileSafely, LinksInStickyFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to other users";
  struct Case {
    const char* name;
    mode_t folderMode;  // the folder of the links, owned by root
    uid_t linkOwner;
    uid_t follower;
    uid_t secondHopOwner;  // 0: a single link straight to the file
    bool followed;
    bool folderLink = false;  // the link leads to the files' folder, and the save goes through it
  };
  const Case cases[] = {
      {"another user's link, root follows", 01777, 1000, 0, 0, false},
      {"another user's link, a third user follows", 01777, 1000, 65534, 0, false},
      {"the folder owner's link", 01777, 0, 65534, 0, true},
      {"the follower's own link", 01777, 65534, 65534, 0, true},
      {"another user's link at the second hop", 01777, 65534, 65534, 1000, false},
      {"the follower's links at both hops", 01777, 65534, 65534, 65534, true},
      {"world-writable, not sticky", 0777, 1000, 0, 0, true},
      {"sticky, not world-writable", 01755, 1000, 0, 0, true},
      {"another user's folder link, root follows", 01777, 1000, 0, 0, false, true},
      {"another user's folder link at the second hop", 01777, 65534, 65534, 1000, false, true},
      {"the follower's own folder link", 01777, 65534, 65534, 0, true, true},
      {"a folder link, world-writable, not sticky", 0777, 1000, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    const std::string links = dir / "links";
    const std::string files = dir / "files";
    ASSERT_EQ(::mkdir(links.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(links.c_str(), c.folderMode), 0);
    ASSERT_EQ(::mkdir(files.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(files.c_str(), 0777), 0);
    test::WriteBytes(files + "/pic", Bytes("old"));
    ::chmod((files + "/pic").c_str(), 0666);
    const std::string link = links + "/link";
    const std::string linkTarget = c.folderLink ? files : files + "/pic";
    if (c.secondHopOwner == 0) {
      ASSERT_EQ(::symlink(linkTarget.c_str(), link.c_str()), 0);
    } else {
      ASSERT_EQ(::symlink("hop", link.c_str()), 0);
      ASSERT_EQ(::symlink(linkTarget.c_str(), (links + "/hop").c_str()), 0);
      ASSERT_EQ(::lchown((links + "/hop").c_str(), c.secondHopOwner, c.secondHopOwner), 0);
    }
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    const std::string saved = c.folderLink ? link + "/pic" : link;

    EXPECT_TRUE(test::InChildAs(c.follower, [&] {
      if (c.followed) {
        WriteFileSafely(saved, "new");
        return true;
      }
      try {
        WriteFileSafely(saved, "new");
      } catch (const EFCreateError& e) {
        return e.ErrorNumber() == EACCES;
      }
      return false;
    }));
    EXPECT_EQ(Text(ReadBytes(files + "/pic")), c.followed ? "new" : "old");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::vector<std::string> inFiles;
    for (const auto& e : std::filesystem::directory_iterator(files)) inFiles.push_back(e.path().filename());
    EXPECT_EQ(inFiles, std::vector<std::string>{"pic"}) << "no temporary left";
  }
}

// A fatal signal in the middle of a save, in a process of its own (save_signal_child): the
// temporary file or backup is gone and the old file intact when the process has ended.
TEST(WriteFileSafely, SignalsDuringASave) {
  struct Case {
    const char* name;
    const char* handling;  // how the child treats SIGTERM before its first save
    bool hardLinked;
    int killedBy;   // the signal that ends the child, or 0
    int exitCode;   // when it exits
    bool newBytes;  // the save completed
  };
  const Case cases[] = {
      {"replacing, default action", "default", false, SIGTERM, 0, false},
      {"in place, default action", "default", true, SIGTERM, 0, false},
      {"replacing, the program's own handler", "handler", false, 0, 42, false},
      {"in place, the program's own handler", "handler", true, 0, 42, false},
      {"replacing, signal ignored", "ignored", false, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    MakeTarget(dir, c.hardLinked);
    const std::string target = dir / "pic";
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl(DETINT_SAVE_SIGNAL_CHILD, DETINT_SAVE_SIGNAL_CHILD, c.handling, target.c_str(), nullptr);
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (c.killedBy != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.killedBy) << "status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << "status " << status;
    }
    const std::vector<std::uint8_t> now = ReadBytes(target);
    if (c.newBytes) {
      EXPECT_EQ(now.size(), 8u << 20);
    } else {
      EXPECT_EQ(Text(now), kOld);
      if (c.hardLinked) {
        EXPECT_EQ(Text(ReadBytes(dir / "other")), kOld);
      }
    }
    EXPECT_EQ(SortedNames(dir), TargetNames(c.hardLinked));
  }
}

// SIGKILL in the middle of an in-place save, which no handler sees, leaves the file half-written
// and what it held in a backup beside it, in plain sight. Later saves keep that backup: theirs
// take the next free name and go once they are done.
TEST(WriteFileSafely, AKilledInPlaceSaveLeavesItsBackupInSight) {
  TTempDir dir;
  MakeTarget(dir, true);
  const std::string target = dir / "pic";
  const auto killedSave = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl(DETINT_SAVE_SIGNAL_CHILD, DETINT_SAVE_SIGNAL_CHILD, "killed", target.c_str(), nullptr);
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  };
  const std::string first = dir / "pic.detint-backup", second = dir / "pic.detint-backup-2";
  EXPECT_EQ(LeftoverBackups(target), std::vector<std::string>{});

  killedSave();
  EXPECT_EQ(ReadBytes(target).size(), 4u << 20) << "half of the new bytes";
  EXPECT_EQ(Text(ReadBytes(first)), kOld);
  EXPECT_EQ(SortedNames(dir), (std::vector<std::string>{"other", "pic", "pic.detint-backup"}));
  EXPECT_EQ(LeftoverBackups(target), std::vector<std::string>{first});
  // Through a symbolic link, the backup beside the file the link leads to.
  ASSERT_EQ(::symlink("pic", (dir / "link").c_str()), 0);
  EXPECT_EQ(LeftoverBackups(dir / "link"), std::vector<std::string>{first});
  ::unlink((dir / "link").c_str());

  // A save that completes leaves the earlier backup as it was.
  WriteFileSafely(target, "new");
  EXPECT_EQ(Text(ReadBytes(target)), "new");
  EXPECT_EQ(Text(ReadBytes(dir / "other")), "new");
  EXPECT_EQ(Text(ReadBytes(first)), kOld);
  EXPECT_EQ(SortedNames(dir), (std::vector<std::string>{"other", "pic", "pic.detint-backup"}));

  // Killed again: its own backup takes the next name.
  killedSave();
  EXPECT_EQ(Text(ReadBytes(first)), kOld);
  EXPECT_EQ(Text(ReadBytes(second)), "new");
  EXPECT_EQ(LeftoverBackups(target), (std::vector<std::string>{first, second}));
}

}  // namespace
}  // namespace detint
