// What the options and a preset settle once for a whole run of detint-cli: the command, the
// transfer model and display, typed points, and how outputs are written.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/options.h"
#include "cli/patch_inputs.h"
#include "colour/flat_field.h"
#include "colour/transfer.h"
#include "formats/file_format.h"
#include "formats/read_limits.h"
#include "formats/sample_raster.h"
#include "removal/light.h"
#include "removal/scale.h"
#include "removal/table_cache.h"

namespace detint::cli {

// Red, green and blue points, as levels 0..255 or as 16-bit samples.
using removal::TLevels;

// The refusal of --clip beside --detect robust, which the library gives too.
inline TText ClipWithRobust() { return Tr("--clip does not apply: --detect robust chooses its own areas"); }

// What the options and the preset settle once for the whole run.
struct TSettings {
  TCommand command = TCommand::Detect;
  std::string modelName = "auto";  // "auto", "profile", "srgb" or "gamma"
  TTransferModel model = tmSRGB;   // the run's model under srgb and gamma; each picture settles its own otherwise
  TTriple gammaText, maxText;      // as typed or saved; the window's defaults otherwise
  TDisplayParams params;
  std::optional<TLevels> white, black;  // typed points; detected from each picture where absent
  int whiteDepth = 8, blackDepth = 8;   // their scale: 8 for levels, 16 for a 16-bit preset's samples
  double clip = 0;
  TPatchInputs patches;                        // the points come from a fit to these when there are any
  std::optional<TPointLight> fittedLight;      // a preset's fitted points, relative light, when no patch is given
  bool robust = false;                         // --detect robust, or a preset that recorded it
  std::optional<formats::TFileFormat> format;  // --format
  int quality = kDefaultQuality;
  std::uint64_t maxPixels = formats::kDefaultMaxPixels;  // --max-pixels
  double frameBlur = kDefaultFrameBlur;                  // --frame-blur: the frames' smoothing, pixels
  bool estimateOnly = false;  // a roll's first pass: each picture's points and estimate, nothing written
  std::shared_ptr<removal::TTableCache16> tables16 =
      std::make_shared<removal::TTableCache16>();  // this run's 16-bit tables
};

// Settles model, parameters and points from the options over the preset over the defaults, and
// converts the texts in the window's order: gammas, maxima, white point, black point.
TSettings Settle(const TOptions& options);

// What a picture of this run may cost: --max-pixels, and the memory available at the time.
formats::TReadLimits ReadLimits(const TSettings& settings);

// The texts of three levels, as a preset keeps them.
TTriple LevelTexts(const TLevels& l);

}  // namespace detint::cli
