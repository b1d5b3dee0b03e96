// Helper of the signal tests: saves 8 MiB over the file it is given and raises SIGTERM (SIGKILL
// for "killed") after the first half is written.
// Usage: save_signal_child default|handler|ignored|killed PATH
//   default  SIGTERM keeps its default action;
//   handler  the program installs a SIGTERM handler of its own, which exits with 42;
//   ignored  the program ignores SIGTERM;
//   killed   SIGKILL, which no handler sees, ends the process.
// Exits 0 when the save completed, 1 when it failed, 2 on wrong arguments.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>

#include "files/errors.h"
#include "files/safe_file.h"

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
  } else if (handling != "default" && handling != "killed") {
    return 2;
  }

  const std::string bytes(std::size_t{8} << 20, 'n');
  detint::TFileWriter writer;
  const int ending = handling == "killed" ? SIGKILL : SIGTERM;
  writer.write = [calls = 0, ending](int fd, const void* data, std::size_t n) mutable -> ssize_t {
    if (++calls > 1) return ::write(fd, data, n);
    const ssize_t written = ::write(fd, data, n / 2);
    ::raise(ending);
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
