// Writing a whole file safely: through a renamed temporary, into the old file with a backup, or
// straight into a FIFO or a device.
#include "files/safe_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>

#include "files/early_writeback.h"
#include "files/errors.h"
#include "files/file_attributes.h"
#include "files/save_target.h"
#include "files/temporary_files.h"

namespace detint {

namespace {

// Writes every piece, retrying interrupted and partial writes, a few MiB at a time with the
// disk started on each, so that it writes while the next ones are copied. A signal whose handler
// cleaned up the save's files (guard, where there are any) ends the save: they are no longer its
// own.
void WriteAll(const TFileWriter& writer, int fd, std::span<const TBytePiece> pieces, const TTemporaryFileGuard* guard) {
  TChunkedWriteback writeback(fd);
  for (const TBytePiece& piece : pieces) {
    const auto* data = static_cast<const std::uint8_t*>(piece.data);
    std::size_t n = piece.size;
    while (n > 0) {
      const ssize_t r = writer.write(fd, data, std::min(n, TChunkedWriteback::kChunk));
      if (guard != nullptr && guard->Cancelled()) throw EWriteError(EINTR);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throw EWriteError(errno);
      if (r == 0) throw EWriteError();
      data += r;
      n -= static_cast<std::size_t>(r);
      writeback.Written(static_cast<std::size_t>(r));
    }
  }
}

std::uint64_t TotalSize(std::span<const TBytePiece> pieces) {
  std::uint64_t total = 0;
  for (const TBytePiece& piece : pieces) total += piece.size;
  return total;
}

std::string RandomSuffix() {
  // One per thread: saves may run at once.
  thread_local std::mt19937_64 generator(
      std::random_device{}() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(::getpid()) << 32));
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(8, ' ');
  for (char& c : s) c = kLetters[generator() % (sizeof kLetters - 1)];
  return s;
}

// Creates a hidden file beside target, named after it, through the guard, so that a signal removes
// it. Throws EFCreateError naming fullPath when none can be created.
int CreateTemporary(const std::string& target, mode_t mode, TTemporaryFileGuard& guard, const std::string& fullPath,
                    std::string& name) {
  const std::size_t slash = target.rfind('/');
  const std::string base = target.substr(slash + 1).substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = target.substr(0, slash + 1) + "." + base + "." + RandomSuffix() + ".tmp";
    const int fd = guard.CreateFile(name, O_WRONLY | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) return fd;
    // A name that is taken belongs to another file; the guard never handed it to a signal.
    const int error = errno;
    if (error != EEXIST) throw EFCreateError(fullPath, error);
  }
  throw EFCreateError(fullPath, EEXIST);
}

// Makes a rename or a removal in the folder durable; the files are complete whatever this gives.
void SyncFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void CloseOrThrow(const TFileWriter& writer, int& fd) {
  const int closed = writer.close(fd);
  const int error = errno;
  fd = -1;
  if (closed != 0) throw EWriteError(error);
}

// Writes the content into an open file (at its start).
using TFill = std::function<void(int fd, const TTemporaryFileGuard& guard)>;

// Writes a new file beside the target and renames it over the target. False, with nothing
// changed, when the new file cannot carry what the existing target carries.
bool ReplaceFile(const std::string& fullPath, const TSaveTarget& target, const TFill& fill, const TFileWriter& writer) {
  TTemporaryFileGuard guard;
  std::string temporary;
  // 0666 lets the umask decide the bits of a new file, as for any file the user creates.
  int fd = CreateTemporary(target.path, 0666, guard, fullPath, temporary);
  try {
    fill(fd, guard);
    // After the bytes: writing may clear the set-user-ID bits and file capabilities.
    if (target.exists && !CarryAttributes(target.path, target.status, fd)) {
      ::close(fd);
      ::unlink(temporary.c_str());
      guard.Clear();
      return false;
    }
    if (writer.fsync(fd) != 0) throw EWriteError(errno);
    CloseOrThrow(writer, fd);
    if (guard.Cancelled()) throw EWriteError(EINTR);
    if (writer.rename(temporary.c_str(), target.path.c_str()) != 0) {
      throw EFCreateError(fullPath, errno);
    }
    guard.Clear();
  } catch (...) {
    if (fd >= 0) ::close(fd);
    // Removed before the guard lets go of it, so that no signal can leave it behind.
    ::unlink(temporary.c_str());
    guard.Clear();
    throw;
  }
  SyncFolder(FolderOf(target.path));
  return true;
}

// Creates the first free backup of the target (BackupName) through the guard; throws
// EFCreateError naming fullPath when none can be created.
int CreateBackup(const std::string& target, TTemporaryFileGuard& guard, const std::string& fullPath,
                 std::string& name) {
  for (int number = 1; number <= kBackupNames; ++number) {
    name = BackupName(target, number);
    // Only the user may read the copy, whoever may read the file.
    const int fd = guard.CreateFile(name, O_WRONLY | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) return fd;
    // A name that is taken is an earlier backup, or a file of the user's: neither is touched.
    const int error = errno;
    if (error != EEXIST) throw EFCreateError(fullPath, error);
  }
  throw EFCreateError(fullPath, EEXIST);
}

// Copies the target into a new backup file beside it; returns the backup's name.
std::string BackUp(const std::string& fullPath, const TSaveTarget& target, TTemporaryFileGuard& guard) {
  const int old = ::open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  if (old < 0) throw EFCreateError(fullPath, errno);
  std::string backup;
  int fd = -1;
  try {
    fd = CreateBackup(target.path, guard, fullPath, backup);
  } catch (...) {
    ::close(old);
    throw;
  }
  int error = CopyAllBytes(old, fd);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(old);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(backup.c_str());
    guard.Clear();
    throw EWriteError(error);
  }
  return backup;
}

// An exclusive lock on a file (flock), held while its object lives. Saves written in place into
// one file, through any of its hard links and from any process, take turns under it: each backs
// the file up and writes it whole before the next begins. Where the file system has no such locks
// the save goes on without one.
class TFileLock {
 public:
  TFileLock(const std::string& fullPath, const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY)) {
    if (fd_ < 0) throw EFCreateError(fullPath, errno);
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  ~TFileLock() { ::close(fd_); }  // closing lets go of the lock

 private:
  int fd_;
};

// Writes the pieces over the target's own bytes, so that it keeps its identity, hard links,
// owner and attributes. A backup taken first is copied back on any failure; if even that
// fails, the backup stays beside the target as the only whole copy of the old file.
void WriteInPlace(const std::string& fullPath, const TSaveTarget& target, std::span<const TBytePiece> pieces,
                  const TFileWriter& writer) {
  const TFileLock lock(fullPath, target.path);
  TTemporaryFileGuard guard;
  const std::string backup = BackUp(fullPath, target, guard);
  guard.RestoreOnSignal(target.path);
  int fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    ::unlink(backup.c_str());
    guard.Clear();
    throw EFCreateError(fullPath, error);
  }
  try {
    WriteAll(writer, fd, pieces, &guard);
    // Truncating after writing, not before, keeps the old blocks for the new bytes.
    if (::ftruncate(fd, static_cast<off_t>(TotalSize(pieces))) != 0) throw EWriteError(errno);
    if (writer.fsync(fd) != 0) throw EWriteError(errno);
    CloseOrThrow(writer, fd);
    if (guard.Cancelled()) throw EWriteError(EINTR);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    // The guard stays armed meanwhile: a signal during the copy back makes the whole copy again.
    // Where a signal's handler already copied the backup back, it also removed it.
    if (!guard.Cancelled() && RestoreFromBackup(backup.c_str(), target.path.c_str())) {
      ::unlink(backup.c_str());
    }
    guard.Clear();
    throw;
  }
  // Once the backup is gone a signal finds nothing to copy back and leaves the new bytes.
  ::unlink(backup.c_str());
  guard.Clear();
  SyncFolder(FolderOf(target.path));
  // A handler that ran just before the backup went copied the old bytes back.
  if (guard.Cancelled()) throw EWriteError(EINTR);
}

// While a FIFO is written, a reader that goes away makes the write fail with EPIPE instead of
// ending the process with SIGPIPE.
class TSigpipeBlock {
 public:
  TSigpipeBlock() {
    sigset_t pipe;
    ::sigemptyset(&pipe);
    ::sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    ::sigpending(&pending);
    wasPending_ = ::sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
  }
  ~TSigpipeBlock() {
    sigset_t pending;
    ::sigpending(&pending);
    // Drop only the SIGPIPE our own writes raised.
    if (!wasPending_ && ::sigismember(&pending, SIGPIPE) == 1) {
      sigset_t pipe;
      ::sigemptyset(&pipe);
      ::sigaddset(&pipe, SIGPIPE);
      const timespec now{};
      ::sigtimedwait(&pipe, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  TSigpipeBlock(const TSigpipeBlock&) = delete;
  TSigpipeBlock& operator=(const TSigpipeBlock&) = delete;

 private:
  sigset_t previous_;
  bool wasPending_ = false;
};

// A FIFO or a character device is written straight into: it cannot be replaced, and there is
// nothing to keep from it. Neither is flushed, as neither has a disk behind it.
void WriteIntoDevice(const std::string& fullPath, const TSaveTarget& target, std::span<const TBytePiece> pieces,
                     const TFileWriter& writer) {
  // Without O_NONBLOCK, opening a FIFO nobody reads would wait for a reader for ever; with it,
  // the open fails with ENXIO instead.
  const int follow = target.throughProcLink ? 0 : O_NOFOLLOW;
  int fd = ::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | follow | O_NOCTTY);
  if (fd < 0) throw EFCreateError(fullPath, errno);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    throw EFCreateError(fullPath, error);
  }
  try {
    TSigpipeBlock sigpipe;
    WriteAll(writer, fd, pieces, nullptr);
    CloseOrThrow(writer, fd);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    throw;
  }
}

// The reason given for a target that is neither a file nor something to write into: what the
// system answers when a socket is opened, and for the rest that it is not allowed.
int RefusalReason(mode_t mode) {
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISSOCK(mode)) return ENXIO;
  return EPERM;
}

}  // namespace

TFileWriter SystemFileWriter() { return TFileWriter{}; }

std::string BackupName(const std::string& file, int number) {
  const std::size_t slash = file.rfind('/');
  std::string name = file.substr(0, slash + 1) + file.substr(slash + 1).substr(0, 200) + ".detint-backup";
  if (number > 1) name += "-" + std::to_string(number);
  return name;
}

std::vector<std::string> LeftoverBackups(const std::string& path) {
  TSaveTarget target;
  try {
    target = FindSaveTarget(FullPath(path));
  } catch (const Exception&) {
    return {};  // the save itself reports what is wrong with the path
  }
  if (target.throughProcLink || (target.exists && !S_ISREG(target.status.st_mode))) return {};
  std::vector<std::string> found;
  for (int number = 1; number <= kBackupNames; ++number) {
    const std::string name = BackupName(target.path, number);
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.push_back(name);
  }
  return found;
}

void WriteFileSafely(const std::string& path, std::span<const TBytePiece> pieces, const TFileWriter& writer) {
  const std::string fullPath = FullPath(path);
  const TSaveTarget target = FindSaveTarget(fullPath);
  const TFill fill = [&](int fd, const TTemporaryFileGuard& guard) { WriteAll(writer, fd, pieces, &guard); };
  if (!target.exists) {
    ReplaceFile(fullPath, target, fill, writer);
    return;
  }

  const mode_t mode = target.status.st_mode;
  const bool regular = S_ISREG(mode);
  if (!regular && !S_ISFIFO(mode) && !S_ISCHR(mode)) throw EFCreateError(fullPath, RefusalReason(mode));
  // A file nobody may write stays as it is, also for root, who may write anything.
  if ((mode & 0222) == 0) throw EFCreateError(fullPath, EACCES);
  if (!regular) {
    WriteIntoDevice(fullPath, target, pieces, writer);
    return;
  }
  // A file the user may not write stays as it is, as an overwrite in place would.
  if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    throw EFCreateError(fullPath, errno);
  }
  // A new file would part the other hard links from the saved bytes.
  if (target.status.st_nlink > 1 || !ReplaceFile(fullPath, target, fill, writer)) {
    WriteInPlace(fullPath, target, pieces, writer);
  }
}

bool WriteFileThrough(const std::string& path, const std::function<void(int fd)>& write) {
  const std::string fullPath = FullPath(path);
  const TSaveTarget target = FindSaveTarget(fullPath);
  const TFill fill = [&](int fd, const TTemporaryFileGuard& guard) {
    {
      const TBackgroundWriteback writeback(fd);
      write(fd);
    }
    if (guard.Cancelled()) throw EWriteError(EINTR);
  };
  if (!target.exists) return ReplaceFile(fullPath, target, fill, SystemFileWriter());
  const mode_t mode = target.status.st_mode;
  if (!S_ISREG(mode)) return false;
  if ((mode & 0222) == 0) throw EFCreateError(fullPath, EACCES);
  if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) throw EFCreateError(fullPath, errno);
  return target.status.st_nlink == 1 && ReplaceFile(fullPath, target, fill, SystemFileWriter());
}

void WriteAllTo(int fd, std::span<const TBytePiece> pieces) { WriteAll(SystemFileWriter(), fd, pieces, nullptr); }

void WriteFileSafely(const std::string& path, std::string_view bytes) {
  const TBytePiece piece{bytes.data(), bytes.size()};
  WriteFileSafely(path, std::span<const TBytePiece>(&piece, 1));
}

}  // namespace detint
