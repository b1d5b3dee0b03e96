// Clean-up of a save's temporary files by the handlers of the signals that end a process.
#include "files/temporary_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace detint {

namespace {

// What a slot asks of a signal handler. The handler reads the buffers only in the states that
// need them, and a guard writes a buffer only while no such state can read it.
enum TSlotState : int {
  kFree,       // no save holds the slot
  kClaimed,    // held by a save, nothing to clean up
  kRemove,     // remove `temporary`
  kRestore,    // copy `temporary` back into `target`, then remove it
  kHandling,   // a handler is cleaning up
  kCancelled,  // a handler cleaned up and the process went on
};

struct TSlot {
  std::atomic<int> state{kFree};
  std::atomic<int> creating{0};  // 1 while the save's thread creates `temporary`
  char temporary[PATH_MAX];
  char target[PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free flags");

constexpr int kSlots = 64;  // as many as detint-cli runs jobs
TSlot gSlots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Set while a handler ends the process: no save creates a file from then on.
std::atomic<int> gEnding{0};
// The actions the program had installed before ours; written once, before ours is installed.
struct sigaction gPrevious[3];

bool CopyPath(char (&buffer)[PATH_MAX], const std::string& path) {
  if (path.size() >= PATH_MAX) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

void CleanUp(TSlot& slot) {
  int state = slot.state.load(std::memory_order_acquire);
  if (state != kRemove && state != kRestore) return;
  // Another thread's handler may be at the same slot.
  if (!slot.state.compare_exchange_strong(state, kHandling, std::memory_order_acquire)) return;
  // A backup that cannot be copied back is the only whole copy of the old file: it stays.
  if (state == kRemove || RestoreFromBackup(slot.temporary, slot.target)) ::unlink(slot.temporary);
  slot.state.store(kCancelled, std::memory_order_release);
}

void CallPrevious(const struct sigaction& previous, int sig, siginfo_t* info, void* context) {
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    previous.sa_sigaction(sig, info, context);
    return;
  }
  previous.sa_handler(sig);
}

// A save in another thread may be creating its temporary file at this moment, while the clean-up
// leaves its slot alone: waits until that creation is over (a second at most) and cleans up what
// it made, so that the process cannot end between the file's creation and its clean-up. The
// creating thread itself never runs this handler meanwhile: it blocks the signals.
void AwaitCreations() {
  for (TSlot& slot : gSlots) {
    if (slot.creating.load() == 0) continue;
    for (int k = 0; k < 1000 && slot.creating.load(std::memory_order_acquire) != 0; ++k) {
      const struct timespec millisecond = {0, 1000000};
      ::nanosleep(&millisecond, nullptr);
    }
    if (slot.creating.load(std::memory_order_acquire) == 0) CleanUp(slot);
  }
}

extern "C" void OnEndingSignal(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  gEnding.store(1);
  for (TSlot& slot : gSlots) CleanUp(slot);
  AwaitCreations();
  int index = 0;
  while (kSignals[index] != sig) ++index;
  const struct sigaction& previous = gPrevious[index];
  const bool programHandler =
      (previous.sa_flags & SA_SIGINFO) != 0 || (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN);
  if (programHandler) {
    CallPrevious(previous, sig, info, context);
    gEnding.store(0);  // the program went on
  } else {
    // The signal is blocked while this handler runs; it is delivered again, with its default
    // action, as soon as the handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    ::raise(sig);
  }
  errno = savedErrno;
}

void InstallHandlers() {
  for (int i = 0; i < 3; ++i) {
    if (::sigaction(kSignals[i], nullptr, &gPrevious[i]) != 0) continue;
    // A signal the program ignores (nohup, a shell's background job) must stay ignored.
    if ((gPrevious[i].sa_flags & SA_SIGINFO) == 0 && gPrevious[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_sigaction = OnEndingSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    // No other ending signal interrupts a clean-up under way.
    ::sigemptyset(&action.sa_mask);
    for (const int other : kSignals) ::sigaddset(&action.sa_mask, other);
    ::sigaction(kSignals[i], &action, nullptr);
  }
}

}  // namespace

TTemporaryFileGuard::TTemporaryFileGuard() : slot_(-1) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandlers);
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (gSlots[i].state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel)) {
      slot_ = i;
      return;
    }
  }
}

TTemporaryFileGuard::~TTemporaryFileGuard() {
  if (slot_ >= 0) gSlots[slot_].state.store(kFree, std::memory_order_release);
}

int TTemporaryFileGuard::CreateFile(const std::string& path, int flags, mode_t mode) {
  if (path.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  sigset_t ending, previous;
  ::sigemptyset(&ending);
  for (const int sig : kSignals) ::sigaddset(&ending, sig);
  ::pthread_sigmask(SIG_BLOCK, &ending, &previous);
  TSlot* slot = slot_ >= 0 ? &gSlots[slot_] : nullptr;
  if (slot != nullptr) {
    // Until the file exists, a handler leaves the slot alone (a name that is taken belongs to
    // another file) and waits for the creation instead.
    slot->state.store(kClaimed, std::memory_order_release);
    CopyPath(slot->temporary, path);
    // Sequentially consistent with the handler's flag: either the handler sees this creation
    // and waits for it, or this creation sees the handler and does not begin.
    slot->creating.store(1);
    if (gEnding.load() != 0) {
      slot->creating.store(0);
      ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      errno = EINTR;
      return -1;
    }
  }
  const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
  const int error = errno;
  if (slot != nullptr) {
    if (fd >= 0) slot->state.store(kRemove, std::memory_order_release);
    slot->creating.store(0, std::memory_order_release);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return fd;
}

void TTemporaryFileGuard::RestoreOnSignal(const std::string& target) {
  if (slot_ < 0) return;
  TSlot& slot = gSlots[slot_];
  // In the state kRemove the handler reads only `temporary`, so `target` may be written first.
  if (!CopyPath(slot.target, target)) return;
  slot.state.store(kRestore, std::memory_order_release);
}

void TTemporaryFileGuard::Clear() {
  if (slot_ < 0) return;
  int state = gSlots[slot_].state.load(std::memory_order_acquire);
  if (state == kRemove || state == kRestore) {
    gSlots[slot_].state.compare_exchange_strong(state, kClaimed, std::memory_order_acq_rel);
  }
}

bool TTemporaryFileGuard::Cancelled() const {
  if (slot_ < 0) return false;
  const int state = gSlots[slot_].state.load(std::memory_order_acquire);
  return state == kCancelled || state == kHandling;
}

int CopyAllBytes(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    ssize_t done = 0;
    while (done < got) {
      const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      if (put == 0) return EIO;
      done += put;
    }
  }
}

bool RestoreFromBackup(const char* backup, const char* target) {
  const int from = ::open(backup, O_RDONLY | O_CLOEXEC);
  if (from < 0) return false;
  const int to = ::open(target, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  if (to < 0) {
    const int error = errno;
    ::close(from);
    errno = error;
    return false;
  }
  int error = CopyAllBytes(from, to);
  if (error == 0) {
    // The copy may be shorter than what was written over the old bytes.
    const off_t size = ::lseek(to, 0, SEEK_CUR);
    if (size < 0 || ::ftruncate(to, size) != 0 || ::fsync(to) != 0) error = errno;
  }
  ::close(from);
  if (::close(to) != 0 && error == 0) error = errno;
  errno = error;
  return error == 0;
}

}  // namespace detint
