// Detecting or correcting one picture of a run of detint-cli, from its input file to its output.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "base/exception.h"
#include "cli/outcome.h"
#include "cli/settings.h"

namespace detint::cli {

// Detects or corrects the picture of outcome.input into outcome.output (a picture for standard
// output goes to out), filling in the outcome as it goes; any failure is kept in the outcome.
void Attempt(const TSettings& settings, TOutcome& outcome, std::ostream& out);

// Runs the work of one picture, keeping any failure of it in outcome.error as the run reports it.
void KeepingFailure(TOutcome& outcome, const std::function<void()>& work);

// The message of an error, with the system's reason where the message has none of its own:
// "ストリームへの書き込みエラー (No space left on device)".
std::string Describe(const Exception& e);

}  // namespace detint::cli
