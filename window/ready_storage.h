// Storage for a control's next picture, made on another thread while the window waits for the user.
#pragma once

#include <chrono>
#include <cstddef>
#include <future>
#include <utility>

namespace detint {

// Storage of one kind T (empty T when it could not be had) and a given size, made on another thread
// so that its pages are in place before a picture is written into it, and taken once.
template <class T>
class TReadyStorage {
 public:
  // Starts making storage of size with make(size), unless storage of that size is ready or on its
  // way. Storage of another size is dropped once it is done; while it is still being made, nothing
  // new is started. Never throws: without memory or a thread to spare, the picture it was meant
  // for takes fresh storage as usual.
  template <class Make>
  void Prepare(std::size_t size, Make make) noexcept {
    if (future_.valid()) {
      if (size_ == size) return;
      if (future_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
      future_ = {};
    }
    size_ = size;
    try {
      future_ = std::async(std::launch::async, [size, make]() noexcept {
        try {
          return T(make(size));
        } catch (...) {
          return T();
        }
      });
    } catch (...) {
      future_ = {};
    }
  }

  // Lets go of storage no longer wanted, once it is done.
  void Drop() noexcept {
    if (future_.valid() && future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) future_ = {};
  }

  // Whether storage of size is ready or on its way.
  bool Pending(std::size_t size) const { return future_.valid() && size_ == size; }

  // The storage of size made ready, or an empty T where none of that size is ready or on its way.
  // Waits for the other thread where it has not finished: touching the pages here would take as
  // long.
  T Take(std::size_t size) {
    if (!Pending(size)) return T();
    return future_.get();
  }

 private:
  std::future<T> future_;
  std::size_t size_ = 0;
};

}  // namespace detint
