// The points and the estimate of one picture.
#include "cli/estimate.h"

#include <memory>

#include "removal/scale.h"

namespace detint::cli {

void SettlePoints(const TSettings& settings, TOutcome& outcome, const std::function<TPoints()>& detect) {
  if (!settings.white || !settings.black || settings.command == TCommand::Detect) {
    const TPoints p = detect();
    if (!settings.white || settings.command == TCommand::Detect) {
      outcome.white = {p.BR, p.BG, p.BB};
      outcome.whiteDetected = true;
    }
    if (!settings.black || settings.command == TCommand::Detect) {
      outcome.black = {p.DR, p.DG, p.DB};
      outcome.blackDetected = true;
    }
  }
  if (!outcome.whiteDetected) outcome.white = removal::OnScale(*settings.white, settings.whiteDepth, outcome.depth);
  if (!outcome.blackDetected) outcome.black = removal::OnScale(*settings.black, settings.blackDepth, outcome.depth);
}

namespace {

// Keeps each result of the estimate in the outcome as soon as it is reported.
removal::TEstimateReport ReportInto(TOutcome& outcome) {
  return [&outcome](TReportStage stage, std::int64_t transparency, int red, int green, int blue) {
    outcome.reached = stage;
    switch (stage) {
      case TReportStage::Transparency:
        outcome.transparency = transparency;
        break;
      case TReportStage::Red:
        outcome.colour[0] = red;
        break;
      case TReportStage::Green:
        outcome.colour[1] = green;
        break;
      case TReportStage::Blue:
        outcome.colour[2] = blue;
        break;
    }
  };
}

}  // namespace

removal::TCorrection EstimateFromLight(const TSettings& settings, removal::TRemovalKind kind, const TPointLight& points,
                                       const removal::TLight& light, TOutcome& outcome) {
  const removal::TCorrection correction =
      removal::EstimateFromLight(kind, points, light, outcome.depth, ReportInto(outcome), settings.tables16);
  outcome.estimate = std::make_shared<const removal::TCorrection>(correction);
  return correction;
}

removal::TCorrection Estimate(const TSettings& settings, const removal::TLight& light, TOutcome& outcome) {
  const removal::TEstimateReport report = ReportInto(outcome);
  const removal::TRemovalKind kind =
      settings.command == TCommand::Additive ? removal::TRemovalKind::Additive : removal::TRemovalKind::Multiplicative;
  const removal::TCorrection correction = [&] {
    const TPoints points{outcome.white[0], outcome.white[1], outcome.white[2],
                         outcome.black[0], outcome.black[1], outcome.black[2]};
    if (outcome.robust) {
      // The robust means finer than the picture's scale, a typed point as the sample it stands for.
      const TPoints fine = removal::FinePoints(*outcome.robust);
      const TLevels white = outcome.whiteDetected ? TLevels{fine.BR, fine.BG, fine.BB}
                                                  : removal::OnScale(outcome.white, outcome.depth, 16);
      const TLevels black = outcome.blackDetected ? TLevels{fine.DR, fine.DG, fine.DB}
                                                  : removal::OnScale(outcome.black, outcome.depth, 16);
      return removal::EstimateFine(kind, {white[0], white[1], white[2], black[0], black[1], black[2]}, light,
                                   outcome.depth, report, settings.tables16);
    }
    // Typed samples finer than the picture's levels (a roll's pool, a preset saved from a 16-bit
    // picture) correct it as the samples they are, while the outcome shows them as its levels: the
    // preset of a roll then corrects a picture exactly as the roll did.
    if (!outcome.whiteDetected && !outcome.blackDetected && settings.whiteDepth == 16 && settings.blackDepth == 16 &&
        outcome.depth == 8) {
      const TLevels& w = *settings.white;
      const TLevels& b = *settings.black;
      return removal::EstimateFine(kind, {w[0], w[1], w[2], b[0], b[1], b[2]}, light, outcome.depth, report,
                                   settings.tables16);
    }
    return removal::Estimate(kind, points, light, outcome.depth, report, settings.tables16);
  }();
  outcome.estimate = std::make_shared<const removal::TCorrection>(correction);
  return correction;
}

}  // namespace detint::cli
