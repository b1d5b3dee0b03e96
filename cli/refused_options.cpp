// The options a command does not use, refused rather than ignored: a user who typed them
// expected them to change something.
#include "cli/refused_options.h"

namespace detint::cli {

// Runs before any picture is touched by the caller's options and throws EUsage at the first option
// that would have no effect. The rules run from top to bottom and the first match ends them, so
// their order decides which reason the user reads. Detect has its own list and returns early. The
// later rules serve the fit and the corrections, first by where the points come from, then by
// frames, roll and model.
void RefuseUnused(const TOptions& options) {
  // Does nothing when given is false, so the rules can be written as a plain sequence of calls
  // without branches.
  auto refuse = [](bool given, const char* option, const TText& why) {
    if (given) throw EUsage(Tr("%1 does not apply: %2", option, why));
  };
  auto refusePoints = [&](const TText& why) {
    refuse(options.white.has_value(), "--white", why);
    refuse(options.black.has_value(), "--black", why);
  };
  if (options.command == TCommand::Detect) {
    const TText why = Tr("detect only finds the points");
    refusePoints(why);
    refuse(options.model.has_value(), "--model", why);
    refuse(options.gamma.has_value(), "--gamma", why);
    refuse(options.max.has_value(), "--max", why);
    refuse(options.preset.has_value(), "--preset", why);
    refuse(options.savePreset.has_value(), "--save-preset", why);
    const TText writesNone = Tr("detect writes no pictures");
    refuse(options.outDir.has_value(), "--out-dir", writesNone);
    refuse(options.force, "--force", writesNone);
    refuse(options.format.has_value(), "--format", writesNone);
    refuse(options.quality.has_value(), "--quality", writesNone);
    refuse(options.roll, "--roll", why);
    refuse(!options.whiteFrames.empty(), "--white-frame", writesNone);
    refuse(!options.blackFrames.empty(), "--black-frame", writesNone);
    refuse(options.frameBlur.has_value(), "--frame-blur", writesNone);
    refuse(options.rollFlagged.has_value(), "--roll-flagged", why);
    const TText ownPoints = Tr("detect finds the points of each picture itself");
    refuse(!options.patches.empty(), "--patch", ownPoints);
    refuse(options.patchesFile.has_value(), "--patches", ownPoints);
    refuse(options.chart.has_value(), "--chart", ownPoints);
    refuse(options.chartAt.has_value(), "--chart-at", ownPoints);
    // The rules below are not meant for detect. Since --clip and --detect are missing from the
    // list above, detect accepts them.
    return;
  }
  // The place of a chart is not counted as a source of patches: the next check lets --chart-at
  // through only together with --chart.
  const bool patches = !options.patches.empty() || options.patchesFile || options.chart;
  // The comparison is true when exactly one of the two is given, and the message asks for the
  // other one.
  if (options.chart.has_value() != options.chartAt.has_value())
    throw EUsage(options.chart ? Tr("--chart needs --chart-at X,Y,W,H, the chart's place in the picture")
                               : Tr("--chart-at needs --chart REF.cie, the chart's reference values"));
  if (options.command == TCommand::Fit) {
    const TText why = Tr("fit writes no picture");
    refuse(options.outDir.has_value(), "--out-dir", why);
    refuse(options.force, "--force", why);
    refuse(options.format.has_value(), "--format", why);
    refuse(options.quality.has_value(), "--quality", why);
    refuse(options.savePreset.has_value(), "--save-preset",
           Tr("fit corrects no picture; save it with additive or multiplicative"));
  }
  // A fit takes its points from patches whatever options were typed, so the command alone is
  // enough to refuse typed or detected points.
  if (patches || options.command == TCommand::Fit) {
    const TText why = Tr("the points come from the fit to the patches");
    refusePoints(why);
    refuse(options.clip.has_value(), "--clip", why);
    refuse(options.detect.has_value(), "--detect", why);
  }
  // Standard output has no extension to choose a format by, so --format stays allowed there, and
  // also when no output is named.
  if (options.format && options.output && *options.output != kStandardStream) {
    refuse(true, "--format", Tr("the extension of OUT chooses its format"));
  }
  if (options.command == TCommand::Multiplicative) {
    refuse(options.black.has_value(), "--black", Tr("the multiplicative estimate uses the white point only"));
  }
  if (!options.whiteFrames.empty()) {
    const TText why = Tr("the frames give the points of every pixel");
    refusePoints(why);
    refuse(options.clip.has_value(), "--clip", why);
    refuse(options.preset.has_value(), "--preset", why);
    refuse(options.savePreset.has_value(), "--save-preset", why);
    refuse(options.roll, "--roll", Tr("the frames define the cast of every picture"));
  }
  // From here on, an option is refused when the one it depends on is absent.
  refuse(options.frameBlur && options.whiteFrames.empty(), "--frame-blur", Tr("it smooths the frames (--white-frame)"));
  refuse(!options.blackFrames.empty() && options.whiteFrames.empty(), "--black-frame",
         Tr("it goes with a white frame (--white-frame)"));
  if (options.command == TCommand::Multiplicative) {
    refuse(!options.blackFrames.empty(), "--black-frame", Tr("the multiplicative removal uses the white frame only"));
  }
  // One white frame without a black one passes for multiplicative and throws here for additive. A
  // black frame alone never gets this far, as it was refused above.
  if (options.command == TCommand::Additive && !options.whiteFrames.empty() && options.blackFrames.empty()) {
    throw EUsage(
        Tr("additive with --white-frame needs --black-frame too; a white frame alone is the multiplicative removal"));
  }
  refuse(options.rollFlagged && !options.roll, "--roll-flagged", Tr("it says what --roll does with flagged pictures"));
  // When no model is typed, --gamma and --max are accepted; only a typed model other than gamma
  // rules them out.
  if (options.model && *options.model != "gamma") {
    const TText gammaOnly = Tr("it belongs to the gamma model (--model gamma)");
    refuse(options.gamma.has_value(), "--gamma", gammaOnly);
    refuse(options.max.has_value(), "--max", gammaOnly);
  }
}

}  // namespace detint::cli
