// The points and the estimate of one picture, and the removal it gives.
#include "cli/estimate.h"

#include "cli/scales.h"
#include "colour/additive.h"
#include "colour/multiplicative.h"

namespace detint::cli {

// Settles the white and black points of one picture, then turns them into the functions that
// remove its colour cast. Data passes through the outcome: SettlePoints writes white and black
// there on the picture's scale, and Estimate reads them back, so it must run second. Both read
// outcome.depth, which has to be set before either call. Estimate computes the estimate at once,
// but the returned steps do their work only when they are called.
void SettlePoints(const TSettings& settings, TOutcome& outcome, const std::function<TPoints()>& detect) {
  if (!settings.white || !settings.black || settings.command == TCommand::Detect) {
    // One call serves both points, and it is skipped when both are typed for a removal. With only
    // white typed, just the black half of p is kept.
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
  // A flag still false means the point was typed, so the optional holds a value. Both flags must
  // be false on entry, or a typed point would be passed over.
  if (!outcome.whiteDetected) outcome.white = OnScale(*settings.white, settings.whiteDepth, outcome.depth);
  if (!outcome.blackDetected) outcome.black = OnScale(*settings.black, settings.blackDepth, outcome.depth);
}

TSteps Estimate(const TSettings& settings, const TPictureModel& model, TOutcome& outcome) {
  auto report = [&](TReportStage stage, std::int64_t transparency, int red, int green, int blue) {
    // Only the value that belongs to the stage is stored below; the other arguments are ignored.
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
  const bool deep = outcome.depth == 16;
  const TPoints points{outcome.white[0], outcome.white[1], outcome.white[2],
                       outcome.black[0], outcome.black[1], outcome.black[2]};
  // The steps outlive this call; they share one copy of the model.
  const auto m = std::make_shared<const TPictureModel>(model);
  const TTable16Key key{points, m->model, m->params.curves};
  TSteps steps;
  steps.decode = [m](int level, TChannel c) { return LevelToLum(level, c, m->model, m->params); };
  if (settings.command == TCommand::Additive) {
    const TAdditiveReport reportAdditive = [&](const TAdditiveEstimate& p, TReportStage stage) {
      report(stage, p.Trounded, p.STR, p.STG, p.STB);
    };
    const TAdditiveEstimate e = deep ? EstimateAdditive(points, m->model, m->params, kScale16, reportAdditive)
                                     : EstimateAdditive(points, m->model, m->params, reportAdditive);
    // The table is asked for only when this step is called. The step copies key, e and m but holds
    // settings by reference, so settings must outlive it.
    steps.table16 = [=, &settings] {
      return settings.tables16->Get(key, [&] { return BuildAdditiveTable16(e, m->model, m->params); });
    };
    steps.correct = [=](double lum, TChannel c) { return CorrectAdditive(lum, c, e, m->model, m->params); };
    steps.removal = [=](const TRaster& from, TRaster& to) { RemoveAdditive(from, to, e, m->model, m->params); };
  } else {
    const TMultiplicativeReport reportMultiplicative = [&](const TMultiplicativeEstimate& p, TReportStage stage) {
      report(stage, p.Trounded, p.STR, p.STG, p.STB);
    };
    const TMultiplicativeEstimate e =
        deep ? EstimateMultiplicative(points, m->model, m->params, kScale16, reportMultiplicative)
             : EstimateMultiplicative(points, m->model, m->params, reportMultiplicative);
    steps.table16 = [=, &settings] {
      return settings.tables16->Get(key, [&] { return BuildMultiplicativeTable16(e, m->model, m->params); });
    };
    steps.correct = [=](double lum, TChannel c) { return CorrectMultiplicative(lum, c, e, m->model, m->params); };
    steps.removal = [=](const TRaster& from, TRaster& to) { RemoveMultiplicative(from, to, e, m->model, m->params); };
  }
  return steps;
}

}  // namespace detint::cli
