// The white and black frames of a run of detint-cli: read once before any picture, then each
// picture corrected with a white and a black point of its own at every pixel.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/outcome.h"
#include "cli/settings.h"
#include "removal/flat_field.h"

namespace detint::cli {

class TFrames {
 public:
  // Reads every frame in its own light, combines the frames of each kind by their median and
  // smooths them, on up to threads threads. Throws, with a message that names the frame, for a
  // frame that cannot be read, is empty, clipped white everywhere in a channel, of another size
  // than the others, or one that leaves no range at any pixel. What is worth a warning goes into
  // warnings.
  TFrames(const TSettings& settings, const TOptions& options, int threads, std::vector<std::string>& warnings);

  // Corrects the picture of outcome into its output, as Attempt does with an estimate.
  void Attempt(const TSettings& settings, TOutcome& outcome, std::ostream& out) const;

  void PrintText(const TOutcome& outcome, std::ostream& out) const;
  void PrintJson(const TSettings& settings, const TOutcome& outcome, std::ostream& out) const;

 private:
  void Process(const TSettings& settings, TOutcome& outcome, std::ostream& out) const;

  removal::TFlatFrames frames_;
  std::vector<std::string> white_, black_;
  double blur_;
  int depth_ = 16;  // the fewest bits per sample of a frame
  int threads_;
};

}  // namespace detint::cli
