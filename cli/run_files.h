// The files of a run, checked before any work: nothing is overwritten by a slip of the keyboard.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"

namespace detint::cli {

// Where each input's corrected picture goes, in input order: OUT, DIR/NAME with --out-dir (NAME
// with the extension of --format when given), or kStandardStream for standard output; empty for
// detect. Throws EUsage, naming the file, when OUT's extension is not a format written here, when
// --out-dir is not a writable folder, an output exists as a regular file and --force is not
// given, an earlier save into an output was interrupted (its backup is still beside it: see
// LeftoverBackups) and --force is not given, two outputs are the same file, an output is an input
// or a preset, or --save-preset names an input, an output, a file that is not a detint preset or a
// folder it cannot write. Files are compared after resolving symbolic links.
std::vector<std::string> PlanOutputs(const TOptions& options);

// The backups that interrupted saves left beside output, quoted and separated by commas; empty
// when there is none. With --force the output is written all the same, and they stay.
std::string LeftoverBackupsOf(const std::string& output);

}  // namespace detint::cli
