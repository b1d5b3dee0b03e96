// Measuring patches on a picture and fitting both models to them.
#include "removal/patch_fit.h"

#include <algorithm>

#include "colour/additive.h"
#include "colour/multiplicative.h"
#include "icc/chart_colours.h"
#include "removal/colour_rows.h"
#include "removal/robust_mean.h"

namespace detint::removal {

namespace {

TChannel Channel(int c) { return static_cast<TChannel>(c); }

// The picture's light per channel, on relative light (1: the channel's full light).
class TChannelLight {
 public:
  // Full light is worked out once per channel, as every conversion divides or multiplies by it.
  // The light itself is kept by reference and must outlive this object.
  explicit TChannelLight(const TLight& light) : light_(light) {
    for (int c = 0; c < 3; ++c) full_[c] = FullLight(Channel(c), light.model, light.params);
  }
  // The light of a real level 0..255: between the lights of the two 16-bit samples around it,
  // which lie 1/257 of a level apart.
  double OfLevel(double level, int c) const {
    // Level 100.5 becomes sample 25828.5, so the result lies halfway between the lights of samples
    // 25828 and 25829. Levels outside 0..255 are brought to the nearest end.
    const double sample = std::clamp(level * 257, 0.0, 65535.0);
    // Stopping at 65534 keeps low + 1 on the scale. Level 255 then gives low 65534 and a weight of
    // 1, which is the light of sample 65535.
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
  const TLight& light_;
  std::array<double, 3> full_{};
};

// The estimate the removal makes from the model's points, with its transparency and colour unrounded.
TFittedEstimate Fitted(TFitModel model, const TPointLight& abs, const TLight& light) {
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
  // A fitted colour can fall outside what the channel can show, so its level is limited to 0..255
  // but not rounded.
  for (int c = 0; c < 3; ++c)
    f.colour[c] =
        std::clamp(static_cast<double>(EncodeLum(lum[c], Channel(c), light.model, light.params, kScale8)), 0.0, 255.0);
  return f;
}

}  // namespace

TPointLight AbsoluteLight(const TPointLight& relative, const TLight& light) {
  TPointLight abs;
  for (int c = 0; c < 3; ++c) {
    const double full = FullLight(Channel(c), light.model, light.params);
    abs.white[c] = relative.white[c] * full;
    abs.black[c] = relative.black[c] * full;
  }
  return abs;
}

std::array<int, 6> PointSamples(const TPointLight& abs, const TLight& light, const TSampleScale& scale) {
  std::array<int, 6> s{};
  for (int c = 0; c < 3; ++c) {
    // Light below 0 is raised to 0 before it is encoded. The white point fills entries 0 to 2 and
    // the black point 3 to 5, each as red, green, blue.
    s[c] = LumToLevel(std::max(abs.white[c], 0.0), Channel(c), light.model, light.params, scale);
    s[3 + c] = LumToLevel(std::max(abs.black[c], 0.0), Channel(c), light.model, light.params, scale);
  }
  return s;
}

TPatchFit FitPatches(const formats::TPicture& picture, const std::vector<TPatchInput>& inputs, const TLight& light) {
  const TChannelLight lit(light);
  std::vector<TPatch> asked;
  for (const TPatchInput& p : inputs) asked.push_back(p.patch);
  // Must come before any pixel is read: PatchMean takes its rectangles as lying inside the picture
  // and does not test them.
  CheckPatchesInside(asked, picture.Width(), picture.Height());

  std::vector<TVector3> references;
  bool lab = true;
  for (const TPatchInput& p : inputs) {
    // One flag serves the whole list and the last reference sets it, so the references of one call
    // must be all Lab or all XYZ.
    if (p.reference) references.push_back(*p.reference), lab = p.lab;
  }
  const std::vector<std::uint8_t> icc = picture.IccProfile();
  const std::vector<TVector3> encoded = icc::EncodedRgb(references, lab, icc);

  TPatchFit result;
  std::vector<TFitPatch> patches;
  const TColourRows rows(picture);
  // Samples per level: 1 when the top of the scale is 255, 257 when it is 65535. A 16-bit mean of
  // 25700 thus becomes level 100.
  const double perLevel = rows.MaxLevel() / 255.0;
  // Walks encoded, which has entries only for inputs with a reference, so it can lag behind the
  // index of the patch.
  std::size_t chartIndex = 0;
  for (const TPatchInput& p : inputs) {
    const TPatchMean mean = PatchMean(rows, p.patch.rect);
    TMeasuredPatch m;
    m.leftOut = mean.leftOut;
    m.clipped = mean.clipped;
    TFitPatch f;
    f.kind = p.patch.kind;
    // Exactly a tenth left out still counts: of 100 pixels, 10 may go, while 11 spoil the patch.
    // An empty rectangle keeps no pixel and is spoiled too.
    f.spoiled = mean.kept == 0 || mean.leftOut > kMaxLeftOutShare;
    f.clipped = mean.clipped;
    for (int c = 0; c < 3; ++c) {
      m.levels[c] = static_cast<double>(mean.mean[c] / perLevel);
      f.measured[c] = lit.OfLevel(m.levels[c], c);
      // A reference takes precedence over the patch's kind. Without one, white is full light by
      // definition, and grey and colour patches use their typed levels. Any other kind leaves
      // known as TFitPatch initialises it.
      if (p.reference)
        f.known[c] = lit.OfLevel(encoded[chartIndex][c] * 255, c);
      else if (p.patch.kind == TPatchKind::White)
        f.known[c] = 1;
      else if (p.patch.kind == TPatchKind::Grey || p.patch.kind == TPatchKind::Colour)
        f.known[c] = lit.OfWholeLevel(p.patch.levels[c], c);
    }
    // Advanced once per patch, after all three channels have read the same entry. Moving it into
    // the channel loop would pair patches with the wrong colours.
    if (p.reference) ++chartIndex;
    result.measured.push_back(m);
    patches.push_back(f);
  }
  // The lambda holds lit by reference, so fitLight must not be used after this function returns.
  // It lets the fit turn relative light back into levels without knowing the light's model.
  const TFitLight fitLight{[&](double relative, int c) { return lit.LevelOf(relative, c); }, icc::RgbToXyz(icc)};
  result.fit = FitBoth(patches, fitLight);
  // A model that could not be fitted leaves its estimate empty, independently of the other. The
  // fit's points are relative light, hence the conversion before the estimate.
  if (result.fit.additive)
    result.additive = Fitted(TFitModel::Additive, AbsoluteLight(PointsOf(*result.fit.additive), light), light);
  if (result.fit.multiplicative)
    result.multiplicative =
        Fitted(TFitModel::Multiplicative, AbsoluteLight(PointsOf(*result.fit.multiplicative), light), light);
  return result;
}

}  // namespace detint::removal
