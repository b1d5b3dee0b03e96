// Measuring a run's patches on a picture, fitting them, and the estimate of the fitted points.
#include "cli/fit.h"

#include <algorithm>
#include <cmath>

#include "cli/estimate.h"
#include "icc/chart_colours.h"
#include "removal/colour_rows.h"
#include "removal/robust_mean.h"

namespace detint::cli {

namespace {

// The picture's light per channel, on relative light (1: the channel's full light).
class TChannelLight {
 public:
  explicit TChannelLight(const removal::TLight& light) : light_(light) {
    for (int c = 0; c < 3; ++c) full_[c] = FullLight(Channel(c), light.model, light.params);
  }
  static TChannel Channel(int c) { return static_cast<TChannel>(c); }
  double Full(int c) const { return full_[c]; }

  // The light of a real level 0..255: between the lights of the two 16-bit samples around it,
  // which lie 1/257 of a level apart.
  double OfLevel(double level, int c) const {
    const double sample = std::clamp(level * 257, 0.0, 65535.0);
    const int low = std::min(static_cast<int>(sample), 65534);
    const double a = LevelToLum(low, Channel(c), light_.model, light_.params, kScale16);
    const double b = LevelToLum(low + 1, Channel(c), light_.model, light_.params, kScale16);
    return (a + (b - a) * (sample - low)) / full_[c];
  }
  double OfWholeLevel(int level, int c) const {
    return LevelToLum(level, Channel(c), light_.model, light_.params) / full_[c];
  }
  // The real level 0..255 of a relative light.
  double LevelOf(double relative, int c) const {
    return static_cast<double>(EncodeLum(relative * full_[c], Channel(c), light_.model, light_.params, kScale8));
  }

 private:
  const removal::TLight& light_;
  std::array<double, 3> full_{};
};

TPointLight Absolute(const TPointLight& relative, const TChannelLight& lit) {
  TPointLight abs;
  for (int c = 0; c < 3; ++c) {
    abs.white[c] = relative.white[c] * lit.Full(c);
    abs.black[c] = relative.black[c] * lit.Full(c);
  }
  return abs;
}

// The estimate the removal makes from the model's points, with its transparency and colour unrounded.
TFittedEstimate Fitted(TFitModel model, const TPointLight& abs, const removal::TLight& light) {
  TFittedEstimate f;
  std::array<double, 3> lum{};
  if (model == TFitModel::Additive) {
    const TAdditiveEstimate e = EstimateAdditiveFromLight(abs, light.model, light.params, kScale16);
    f.transparency = e.T;
    lum = {e.lumSTR, e.lumSTG, e.lumSTB};
  } else {
    const TMultiplicativeEstimate e = EstimateMultiplicativeFromLight(abs, light.model, light.params, kScale16);
    f.transparency = e.T;
    lum = {e.lumSTR, e.lumSTG, e.lumSTB};
  }
  for (int c = 0; c < 3; ++c)
    f.colour[c] = std::clamp(
        static_cast<double>(EncodeLum(lum[c], TChannelLight::Channel(c), light.model, light.params, kScale8)), 0.0,
        255.0);
  return f;
}

// The outcome's points: the fitted light on the picture's scale, rounded.
void SetPoints(const TPointLight& abs, const removal::TLight& light, TOutcome& outcome) {
  const TSampleScale& scale = outcome.depth == 16 ? kScale16 : kScale8;
  for (int c = 0; c < 3; ++c) {
    const TChannel ch = TChannelLight::Channel(c);
    outcome.white[c] = LumToLevel(std::max(abs.white[c], 0.0), ch, light.model, light.params, scale);
    outcome.black[c] = LumToLevel(std::max(abs.black[c], 0.0), ch, light.model, light.params, scale);
  }
}

}  // namespace

bool UsesFit(const TSettings& settings) {
  return settings.command != TCommand::Detect &&
         (!settings.patches.patches.empty() || settings.fittedLight || settings.command == TCommand::Fit);
}

std::optional<removal::TCorrection> FitAndEstimate(const TSettings& settings, const formats::TPicture& picture,
                                                   const removal::TLight& light, TOutcome& outcome) {
  const TChannelLight lit(light);
  const removal::TRemovalKind kind =
      settings.command == TCommand::Additive ? removal::TRemovalKind::Additive : removal::TRemovalKind::Multiplicative;
  if (settings.patches.patches.empty()) {
    // A preset's fitted points, unrounded.
    const TPointLight abs = Absolute(*settings.fittedLight, lit);
    SetPoints(abs, light, outcome);
    return EstimateFromLight(settings, kind, abs, light, outcome);
  }

  const std::vector<TPatchInput>& inputs = settings.patches.patches;
  std::vector<TPatchSpec> specs;
  for (const TPatchInput& p : inputs) specs.push_back(p.spec);
  CheckPatchesInside(specs, picture.Width(), picture.Height());

  std::vector<TVector3> references;
  bool lab = true;
  for (const TPatchInput& p : inputs) {
    if (p.reference) references.push_back(*p.reference), lab = p.lab;
  }
  const std::vector<std::uint8_t> icc = picture.IccProfile();
  const std::vector<TVector3> encoded = icc::EncodedRgb(references, lab, icc);

  TFitOutcome fit;
  std::vector<TFitPatch> patches;
  const removal::TColourRows rows(picture);
  const double perLevel = rows.MaxLevel() / 255.0;
  std::size_t chartIndex = 0;
  for (const TPatchInput& p : inputs) {
    const removal::TRobustMean mean = removal::RobustMean(rows, p.spec.rect);
    TMeasuredPatch m;
    m.leftOut = mean.leftOut;
    TFitPatch f;
    f.kind = p.spec.kind;
    f.spoiled = mean.kept == 0 || mean.leftOut > kMaxLeftOutShare;
    for (int c = 0; c < 3; ++c) {
      m.levels[c] = static_cast<double>(mean.mean[c] / perLevel);
      f.measured[c] = lit.OfLevel(m.levels[c], c);
      if (p.reference)
        f.known[c] = lit.OfLevel(encoded[chartIndex][c] * 255, c);
      else if (p.spec.kind == TPatchKind::White)
        f.known[c] = 1;
      else if (p.spec.kind == TPatchKind::Grey || p.spec.kind == TPatchKind::Colour)
        f.known[c] = lit.OfWholeLevel(p.spec.levels[c], c);
    }
    if (p.reference) ++chartIndex;
    fit.measured.push_back(m);
    patches.push_back(f);
  }
  const TFitLight fitLight{[&](double relative, int c) { return lit.LevelOf(relative, c); }, icc::RgbToXyz(icc)};
  fit.fit = FitBoth(patches, fitLight);
  const auto pointsOf = [](const TModelFit& m) { return TPointLight{m.white, m.black}; };
  if (fit.fit.additive) fit.additive = Fitted(TFitModel::Additive, Absolute(pointsOf(*fit.fit.additive), lit), light);
  if (fit.fit.multiplicative)
    fit.multiplicative = Fitted(TFitModel::Multiplicative, Absolute(pointsOf(*fit.fit.multiplicative), lit), light);

  // The points shown: the command's model, or for fit the better one.
  std::optional<TFitModel> shown = fit.fit.better;
  if (settings.command == TCommand::Additive) shown = TFitModel::Additive;
  if (settings.command == TCommand::Multiplicative) shown = TFitModel::Multiplicative;
  if (!shown) shown = fit.fit.additive ? TFitModel::Additive : TFitModel::Multiplicative;
  const std::optional<TModelFit>& used = *shown == TFitModel::Additive ? fit.fit.additive : fit.fit.multiplicative;
  if (used) {
    fit.used = *shown;
    fit.light = pointsOf(*used);
    SetPoints(Absolute(fit.light, lit), light, outcome);
  }
  outcome.fit = fit;
  if (settings.command == TCommand::Fit) {
    if (!fit.fit.additive && !fit.fit.multiplicative) throw EFitError(fit.fit.additiveMissing);
    return std::nullopt;
  }
  if (!used) throw EFitError(*shown == TFitModel::Additive ? fit.fit.additiveMissing : fit.fit.multiplicativeMissing);
  return EstimateFromLight(settings, kind, Absolute(fit.light, lit), light, outcome);
}

}  // namespace detint::cli
