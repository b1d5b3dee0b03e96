// Writing a whole file so that a failure or a fatal signal never leaves it half-written.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace detint {

// The system calls through which a save writes, flushes, closes and renames its file. Tests
// replace them to simulate a full disk, a failing device or an interrupted call; each follows
// its system call (a negative result and errno on failure). A default-constructed writer makes
// the real calls, so a caller may replace one member and leave the others.
struct TFileWriter {
  std::function<ssize_t(int fd, const void* data, std::size_t n)> write = [](int fd, const void* data, std::size_t n) {
    return ::write(fd, data, n);
  };
  std::function<int(int fd)> fsync = [](int fd) { return ::fsync(fd); };
  std::function<int(int fd)> close = [](int fd) { return ::close(fd); };
  std::function<int(const char* from, const char* to)> rename = [](const char* from, const char* to) {
    return ::rename(from, to);
  };
};

// The real system calls.
TFileWriter SystemFileWriter();

// One stretch of the bytes to write; the pieces are written one after the other.
struct TBytePiece {
  const void* data = nullptr;
  std::size_t size = 0;
};

// Writes the pieces as the whole content of the file at path, creating or replacing it.
//
// - A new or replaced regular file is written to a temporary file in the same folder, flushed
//   to the disk and renamed over the target, so any failure leaves the old file exactly as it
//   was and no new file behind. The new file takes the old one's owner and group, extended
//   attributes (its access control list among them) and permission bits; a new file gets
//   0666 less the umask. Where the new file cannot carry all of that (the old file has other
//   hard links, or an owner, group or attribute that cannot be set), the old file is written
//   in place instead, after copying it to a backup beside it (BackupName) that is copied back
//   on any failure and removed once the save is over.
// - A FIFO or a character device (such as /dev/null) is written straight into; a FIFO that
//   nobody reads is refused at once rather than waited on.
// - Symbolic links are followed, each as the system's protection of links in sticky
//   world-writable folders allows: there, a link is followed only when it belongs to this
//   user or to the folder's owner.
// - SIGINT, SIGTERM or SIGHUP during the write remove the temporary file (or copy the backup
//   back) before the process ends.
//
// Throws EFCreateError when the file cannot be created or replaced: a missing folder, no
// rights, a read-only file (also for root), a folder, socket or block device at path, a link
// that may not be followed, a FIFO without a reader. Throws EWriteError when writing, flushing
// or closing fails; its ErrorNumber() and Reason() tell why.
void WriteFileSafely(const std::string& path, std::span<const TBytePiece> pieces,
                     const TFileWriter& writer = SystemFileWriter());

// The same for a file whose content is written as it is made, too large to hold in memory:
// `write` writes the whole content into the open file it is given, from its start, and throws
// on failure. A new or replaced regular file is made as above, through a temporary file beside
// it that is renamed over it, and removed on a failure or a signal. False, with nothing changed,
// where the target is not a regular file or has what a new file cannot carry (other hard links,
// an owner or attributes that cannot be set): the caller then writes the content another way.
// Throws EFCreateError and EWriteError as WriteFileSafely does, and whatever `write` throws.
bool WriteFileThrough(const std::string& path, const std::function<void(int fd)>& write);

// The same for one piece, such as a small text file.
void WriteFileSafely(const std::string& path, std::string_view bytes);

// The backup an in-place save makes of file (a path without links) before writing over it, in the
// same folder and in plain sight, so that a person finds it when the save is cut short by what no
// handler sees (SIGKILL, a power cut): "NAME.detint-backup" for number 1, "NAME.detint-backup-2"
// and on for the next (NAME cut to its first 200 bytes). A save takes the first number that is
// free and removes only the backup it made: one left by an interrupted save is the only whole copy
// of what the file held before, and stays until the user removes it.
std::string BackupName(const std::string& file, int number);

// How many backup names a save tries before it gives up on writing in place.
constexpr int kBackupNames = 20;

// The backups that interrupted saves left beside the file a save through path would write
// (symbolic links followed as the save follows them), in the order of their numbers; empty when
// there is none, or when path leads to no regular file a backup could be made of.
std::vector<std::string> LeftoverBackups(const std::string& path);

// Writes the pieces into the open file fd at its position, retrying interrupted and partial writes
// and starting the disk every few MiB, as the saves above do. Throws EWriteError on failure.
void WriteAllTo(int fd, std::span<const TBytePiece> pieces);

}  // namespace detint
