// Where the pictures of a run of detint-cli come from and the format the corrected ones go in.
#pragma once

#include <optional>
#include <string>

#include "cli/settings.h"
#include "formats/file_format.h"
#include "formats/probe.h"

namespace detint::cli {

using formats::FormatName;
using formats::Holds16Bits;

// The one look at IN: kStandardStream is the standard input; anything else is the file of that
// name. Throws as formats::TProbe::Of.
formats::TProbe ProbeInput(const std::string& input);

// The format the corrected picture is written in: --format, else OUT's extension, else the
// input's own (inputFormat), else PNG.
formats::TFileFormat OutputFormat(const TSettings& settings, const std::string& output,
                                  std::optional<formats::TFileFormat> inputFormat);

}  // namespace detint::cli
