// Starting a file's writeback early through sync_file_range.
#include "files/early_writeback.h"

#include <fcntl.h>

#include <chrono>

namespace detint {

void StartWriteback(int fd) {
  // Offset 0 and length 0: the whole file. Pages already on their way are left alone.
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void TChunkedWriteback::Written(std::size_t bytes) {
  pending_ += bytes;
  if (pending_ < kChunk) return;
  pending_ = 0;
  StartWriteback(fd_);
}

TBackgroundWriteback::TBackgroundWriteback(int fd) {
  thread_ = std::thread([this, fd] {
    std::unique_lock<std::mutex> hold(lock_);
    while (!wake_.wait_for(hold, std::chrono::milliseconds(20), [this] { return done_; })) {
      hold.unlock();
      StartWriteback(fd);
      hold.lock();
    }
  });
}

TBackgroundWriteback::~TBackgroundWriteback() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

}  // namespace detint
