// Starting the disk on a file's new content before the save flushes it, so that the disk works
// while the rest of the file is made and the flush at the end waits for the last part only.
// Only a hint to the system: a failure is left to the flush, which reports it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace detint {

// Asks the system to start writing out every changed page of the open file fd, and returns at
// once. Does nothing for what is not a regular file.
void StartWriteback(int fd);

// Counts the bytes written to a file and starts its writeback after every few MiB of them.
class TChunkedWriteback {
 public:
  static constexpr std::size_t kChunk = std::size_t{8} << 20;
  explicit TChunkedWriteback(int fd) : fd_(fd) {}
  void Written(std::size_t bytes);

 private:
  int fd_;
  std::size_t pending_ = 0;
};

// For a file written by code that cannot count its bytes (a library writing into the open
// file): while alive, a thread of its own starts the writeback of fd every few milliseconds.
class TBackgroundWriteback {
 public:
  explicit TBackgroundWriteback(int fd);
  ~TBackgroundWriteback();
  TBackgroundWriteback(const TBackgroundWriteback&) = delete;
  TBackgroundWriteback& operator=(const TBackgroundWriteback&) = delete;

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace detint
