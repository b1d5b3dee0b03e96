// detint-cli: detection and removals on picture files from the command line.
#include <malloc.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/language.h"
#include "cli/run.h"
#include "picture/memory.h"

int main(int argc, char** argv) {
  // A batch needs the same buffers for every picture: blocks up to 32 MiB come from the heap and
  // freed memory is kept, rather than each picture's being mapped afresh, faulted in page by page
  // and handed back to the system. That costs every thread of a run with --jobs a flush of its
  // address translations each time. The peak memory stays what the largest picture needs.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // Under a tight limit of the address space (ulimit -v), each thread's own malloc arena reserves
  // 64 MiB of it, and libvips starts a thread a processor: glib's allocations then fail where the
  // picture would fit, and glib ends the process in its own out-of-memory report. The threads share
  // one arena instead, which reserves what it uses.
  if (detint::AddressSpaceTight()) ::mallopt(M_ARENA_MAX, 1);
  detint::cli::SpeakUserLanguage();
  std::vector<std::string> args(argv + 1, argv + argc);
  return detint::cli::Run(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
}
