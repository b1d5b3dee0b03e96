// Measuring a run's patches on a picture, fitting them, and the estimate of the fitted points.
#include "cli/fit.h"

#include <filesystem>

#include "cli/estimate.h"
#include "cli/picture_io.h"
#include "formats/picture_reader.h"

namespace detint::cli {

namespace {

// The outcome's points: the fitted light on the picture's scale, rounded.
void SetPoints(const TPointLight& abs, const removal::TLight& light, TOutcome& outcome) {
  // PointSamples gives the three white samples first and the three black ones after them, each in
  // red, green, blue order.
  const std::array<int, 6> s = removal::PointSamples(abs, light, outcome.depth == 16 ? kScale16 : kScale8);
  outcome.white = {s[0], s[1], s[2]};
  outcome.black = {s[3], s[4], s[5]};
}

}  // namespace

// Only the geometry of the patches is copied out, once for all inputs, since the check needs
// neither names nor target values.
void CheckPatchesInsideInputs(const TSettings& settings, const std::vector<std::string>& inputs) {
  if (settings.patches.patches.empty()) return;
  std::vector<TPatch> patches;
  for (const TPatchInput& p : settings.patches.patches) patches.push_back(p.patch);
  for (const std::string& input : inputs) {
    // The overload with an error code reports a path that cannot be queried as not a regular file
    // instead of throwing, so such an input is skipped here.
    std::error_code error;
    if (input == kStandardStream || !std::filesystem::is_regular_file(input, error)) continue;
    formats::TPictureHeader header;
    try {
      header = formats::TPictureReader::Open(ProbeInput(input))->ReadHeader();
    } catch (const Exception&) {
      continue;  // the picture fails as it would without patches
    }
    // This check stands outside the try above, whose handler skips the input: a patch outside the
    // picture must stop the run, while an unreadable header must not.
    try {
      CheckPatchesInside(patches, header.width, header.height);
    } catch (const EPatchError& e) {
      throw EUsage(Tr("%1: %2", input, e.Text()));
    }
  }
}

// Detect never uses a fit, even with patches given, and the fit command counts as one by itself.
bool UsesFit(const TSettings& settings) {
  return settings.command != TCommand::Detect &&
         (!settings.patches.patches.empty() || settings.fittedLight || settings.command == TCommand::Fit);
}

std::optional<removal::TCorrection> FitAndEstimate(const TSettings& settings, const formats::TPicture& picture,
                                                   const removal::TLight& light, TOutcome& outcome) {
  const removal::TRemovalKind kind =
      settings.command == TCommand::Additive ? removal::TRemovalKind::Additive : removal::TRemovalKind::Multiplicative;
  // Patches take precedence over a preset's fitted points. Without patches fittedLight is read
  // unchecked, so the caller must have it set.
  if (settings.patches.patches.empty()) {
    // A preset's fitted points, unrounded.
    const TPointLight abs = removal::AbsoluteLight(*settings.fittedLight, light);
    SetPoints(abs, light, outcome);
    return EstimateFromLight(settings, kind, abs, light, outcome);
  }
  TFitOutcome fit;
  // Assigns only the TPatchFit part of the outcome; what TFitOutcome adds to it is filled in
  // below, once the model is chosen.
  static_cast<removal::TPatchFit&>(fit) = removal::FitPatches(picture, settings.patches.patches, light);

  // The points shown: the command's model, or for fit the better one.
  std::optional<TFitModel> shown = fit.fit.better;
  if (settings.command == TCommand::Additive) shown = TFitModel::Additive;
  if (settings.command == TCommand::Multiplicative) shown = TFitModel::Multiplicative;
  // With no better model named, the additive fit is shown if there is one. If neither model could
  // be fitted this picks multiplicative, and used is then empty.
  if (!shown) shown = fit.fit.additive ? TFitModel::Additive : TFitModel::Multiplicative;
  const std::optional<TModelFit>& used = *shown == TFitModel::Additive ? fit.fit.additive : fit.fit.multiplicative;
  if (used) {
    fit.used = *shown;
    fit.light = removal::PointsOf(*used);
    SetPoints(removal::AbsoluteLight(fit.light, light), light, outcome);
  }
  // Kept before the throws below, so that the outcome still holds the measurements and the reasons
  // when the fit fails.
  outcome.fit = fit;
  if (settings.command == TCommand::Fit) {
    // The fit command fails only when both models are missing; one fitted model is enough for its
    // report.
    if (!fit.fit.additive && !fit.fit.multiplicative) throw EFitError(fit.fit.additiveMissing);
    return std::nullopt;
  }
  if (!used) throw EFitError(*shown == TFitModel::Additive ? fit.fit.additiveMissing : fit.fit.multiplicativeMissing);
  return EstimateFromLight(settings, kind, removal::AbsoluteLight(fit.light, light), light, outcome);
}

}  // namespace detint::cli
