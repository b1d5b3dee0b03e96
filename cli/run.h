// One run of detint-cli: options in, pictures detected or corrected, results printed.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace detint::cli {

// Runs the command line args (without the program name). Results go to out, failures and
// progress to err. Returns the exit status: 0 all pictures done, 1 some failed, 2 usage error.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool showProgress);

}  // namespace detint::cli
