// The files a save keeps on the disk only while it runs, and their clean-up when SIGINT, SIGTERM
// or SIGHUP ends the process in the middle of it.
#pragma once

#include <sys/types.h>

#include <string>

namespace detint {

// Tells the signal handlers what a running save must leave behind if the process is ended now.
// The first guard of the process installs handlers for SIGINT, SIGTERM and SIGHUP (a signal the
// program ignores stays ignored). A handler does only what is safe inside a signal handler
// (unlink, and for a backup open, read, write, ftruncate), then calls the handler the program
// had installed before, if any, or lets the signal's default action end the process.
// Everything the handler needs is copied into fixed buffers before the file it names exists.
//
// A few saves may run at once in different threads; beyond that a save runs unguarded.
class TTemporaryFileGuard {
 public:
  TTemporaryFileGuard();
  ~TTemporaryFileGuard();
  TTemporaryFileGuard(const TTemporaryFileGuard&) = delete;
  TTemporaryFileGuard& operator=(const TTemporaryFileGuard&) = delete;

  // Creates the file at path exclusively (open with flags | O_CREAT | O_EXCL and mode), and from
  // then on a signal removes it. There is no moment at which the file exists and a signal could
  // end the process without removing it: this thread handles no ending signal meanwhile, and a
  // handler in another thread waits for the creation to finish; once a handler is ending the
  // process, no file is created (-1 with EINTR). Returns what open returns, with its errno; -1
  // with ENAMETOOLONG for a path too long for any system call.
  int CreateFile(const std::string& path, int flags, mode_t mode);
  // The file made by CreateFile is now a complete copy of target: from now on a signal
  // copies its bytes back into target and then removes it.
  void RestoreOnSignal(const std::string& target);
  // Nothing is left for a signal to clean up.
  void Clear();
  // True once a signal handler cleaned up this save's files and the program's own handler let
  // the process go on: the save must then stop without touching those files again.
  bool Cancelled() const;

 private:
  int slot_;  // -1 when every slot was taken
};

// Copies every byte of the file at backup over the file at target, which keeps its identity
// (its other hard links see the copy), and flushes it. Safe inside a signal handler. False, with
// errno set, on failure.
bool RestoreFromBackup(const char* backup, const char* target);

// Copies every byte from one open file to another, from their current offsets. Safe inside a
// signal handler. 0, or the errno of the call that failed.
int CopyAllBytes(int from, int to);

}  // namespace detint
