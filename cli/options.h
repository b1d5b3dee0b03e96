// The command line of detint-cli: what a run asks for, parsed from its arguments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "formats/file_format.h"
#include "formats/read_limits.h"
#include "formats/sample_raster.h"

namespace detint::cli {

enum class TCommand { Detect, Additive, Multiplicative, Fit };

// A command line that cannot be run as given (exit status 2).
class EUsage : public Exception {
 public:
  using Exception::Exception;
};

// The file name that stands for standard input (as IN) or standard output (as OUT).
inline const std::string kStandardStream = "-";

// Three texts, red, green and blue, converted later as the window converts its fields.
using TTriple = std::array<std::string, 3>;

struct TOptions {
  TCommand command = TCommand::Detect;
  std::vector<std::string> inputs;
  std::optional<std::string> output;  // OUT of "additive IN OUT"
  std::optional<std::string> outDir;  // --out-dir
  std::optional<std::string> model;   // "auto", "profile", "srgb" or "gamma"; auto when neither this nor a preset says
  std::optional<TTriple> gamma, max;  // --gamma, --max
  std::optional<TTriple> white, black;
  std::optional<std::string> clip;    // --clip, percent, converted as a real number
  std::optional<std::string> detect;  // --detect: "extremes" or "robust"
  std::optional<std::string> preset, savePreset;
  std::optional<formats::TFileFormat> format;            // --format: the outputs' format with --out-dir or OUT -
  std::optional<int> quality;                            // --quality: JPEG quality 1..100
  int jobs = 0;                                          // --jobs: pictures at once; 0 until given
  std::uint64_t maxPixels = formats::kDefaultMaxPixels;  // --max-pixels
  bool roll = false;                                     // --roll: one pooled estimate for every input
  std::optional<std::string> rollFlagged;                // --roll-flagged: "pool", "own" or "skip"
  std::vector<std::string> whiteFrames, blackFrames;     // --white-frame, --black-frame
  std::optional<std::string> frameBlur;                  // --frame-blur, pixels, converted as a real number
  std::vector<std::string> patches;                      // --patch X,Y,W,H=KIND, in the order given
  std::optional<std::string> patchesFile;                // --patches FILE
  std::optional<std::string> chart, chartAt;             // --chart REF.cie, --chart-at X,Y,W,H
  bool json = false;
  bool quiet = false;
  bool force = false;
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name and refuses every option the command does not
// use. Throws EUsage with a one-line reason.
TOptions ParseArguments(const std::vector<std::string>& args);

// The most pictures corrected at once.
constexpr int kMaxJobs = 64;

// The widest smoothing of the frames, in pixels: wider only spends time.
constexpr double kMaxFrameBlur = 1000;

// The JPEG quality used when --quality is not given.
constexpr int kDefaultQuality = 95;

// Splits "R,G,B" into three texts; option names the option in the message.
TTriple SplitTriple(const std::string& option, const std::string& text);

}  // namespace detint::cli
