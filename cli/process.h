// Detecting or correcting one picture of a run of detint-cli, from its input file to its output.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/exception.h"
#include "cli/outcome.h"
#include "cli/settings.h"
#include "formats/file_format.h"

namespace detint::cli {

// Detects or corrects the picture of outcome.input into outcome.output (a picture for standard
// output goes to out), filling in the outcome as it goes; any failure is kept in the outcome.
void Attempt(const TSettings& settings, TOutcome& outcome, std::ostream& out);

// Runs the work of one picture, keeping any failure of it in outcome.error as the run reports it.
void KeepingFailure(TOutcome& outcome, const std::function<void()>& work);

// A file of several pages is read as its first page alone; the outcome warns of the others.
void WarnOfPages(const TSettings& settings, TOutcome& outcome, int pages);

// The notes and warnings of a picture written in format: grey written as RGB, 16 bits written as
// 8, an alpha channel dropped.
void NoteOutput(TOutcome& outcome, bool grey, bool alpha, formats::TFileFormat format);

// A BMP output holds none of the metadata that came with the picture: the outcome names what is dropped.
void WarnOfDroppedMetadata(TOutcome& outcome, const std::vector<std::string>& metadata);

// The message of an error, with the system's reason where the message has none of its own:
// "ストリームへの書き込みエラー (No space left on device)".
std::string Describe(const Exception& e);

}  // namespace detint::cli
