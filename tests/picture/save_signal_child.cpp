// Helper of the signal tests: saves 8 MiB over the file it is given and raises SIGTERM after
// the first half is written.
// Usage: save_signal_child default|handler|ignored PATH
//   default  SIGTERM keeps its default action;
//   handler  the program installs a SIGTERM handler of its own, which exits with 42;
//   ignored  the program ignores SIGTERM.
// Exits 0 when the save completed, 1 when it failed, 2 on wrong arguments.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>

#include "picture/errors.h"
#include "picture/safe_file.h"

namespace {

extern "C" void ExitWith42(int) { ::_exit(42); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string handling = argv[1];
  if (handling == "handler") {
    ::signal(SIGTERM, ExitWith42);
  } else if (handling == "ignored") {
    ::signal(SIGTERM, SIG_IGN);
  } else if (handling != "default") {
    return 2;
  }

  const std::string bytes(std::size_t{8} << 20, 'n');
  detint::TFileWriter writer;
  writer.write = [calls = 0](int fd, const void* data, std::size_t n) mutable -> ssize_t {
    if (++calls > 1) return ::write(fd, data, n);
    const ssize_t written = ::write(fd, data, n / 2);
    ::raise(SIGTERM);
    return written;
  };
  try {
    const detint::TBytePiece piece{bytes.data(), bytes.size()};
    detint::WriteFileSafely(argv[2], std::span<const detint::TBytePiece>(&piece, 1), writer);
  } catch (const detint::Exception& e) {
    std::cerr << e.Message() << "\n";
    return 1;
  }
  return 0;
}
