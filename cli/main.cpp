// detint-cli: detection and removals on BMP files from the command line.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return detint::cli::Run(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
}
