// Where the pictures of a run come from and the format the corrected ones go in.
#include "cli/picture_io.h"

#include "cli/options.h"
#include "formats/errors.h"
#include "formats/file_format.h"

namespace detint::cli {

formats::TProbe ProbeInput(const std::string& input) {
  return input == kStandardStream ? formats::TProbe::OfStandardInput(input) : formats::TProbe::Of(input);
}

formats::TFileFormat OutputFormat(const TSettings& settings, const std::string& output,
                                  std::optional<formats::TFileFormat> inputFormat) {
  if (settings.format) return *settings.format;
  if (output != kStandardStream) {
    try {
      if (const auto format = formats::FormatOfName(output)) return *format;
    } catch (const formats::EFormatError&) {
      // An --out-dir name with an extension of no picture format: the input's format decides.
    }
  }
  // A picture in a format detint does not write (GIF, say) is written losslessly.
  return inputFormat.value_or(formats::TFileFormat::Png);
}

}  // namespace detint::cli
