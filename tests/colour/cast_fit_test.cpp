// Tests of the fit of an overlay or a filter to patches: what it recovers, what it leaves out, what
// it cannot determine, and the colour difference it reports.
#include "colour/cast_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "colour/transfer.h"
#include "messages.h"

namespace detint {
namespace {

// Gives the fit its scale for errors: light becomes a real-valued sRGB level on the 8-bit scale,
// not rounded to a whole level. The tests below ask for residuals under 1e-6 levels, which rounded
// levels could not show.
const TFitLight kSrgb{[](double light, int c) {
  return static_cast<double>(EncodeLum(light, static_cast<TChannel>(c), tmSRGB, {}, kScale8));
}};

// Patches of known colours spread over the cube, with white and black among them.
std::vector<TVector3> KnownColours(int n) {
  // The fixed seed repeats the same colours from run to run. White and black always take indices 0
  // and 1, so tests that alter a patch by index pick 2 or above to keep both anchors intact.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> any(0.02, 0.95);
  std::vector<TVector3> colours{{1, 1, 1}, {0, 0, 0}};
  while (static_cast<int>(colours.size()) < n) colours.push_back({any(random), any(random), any(random)});
  return colours;
}

// Both colours are linear light. White and black also get the kind Colour here, and the clipped
// and spoiled marks keep their defaults until a test sets them.
TFitPatch Patch(const TVector3& known, const TVector3& measured) {
  TFitPatch p;
  p.kind = TPatchKind::Colour;
  p.known = known;
  p.measured = measured;
  return p;
}

// An overlay lets a share of the light through and adds its own. With share 0.7 and red offset
// 0.12, white reads 0.82 in red and black reads 0.12, so a white and a black determine both
// unknowns.
TVector3 Overlaid(const TVector3& x, double share, const TVector3& offset) {
  return {share * x[0] + offset[0], share * x[1] + offset[1], share * x[2] + offset[2]};
}

// A filter only scales, so a channel with no known light measures 0 whatever the gain is and tells
// nothing about it.
TVector3 Filtered(const TVector3& x, const TVector3& gain) { return {gain[0] * x[0], gain[1] * x[1], gain[2] * x[2]}; }

TEST(CastFit, RecoversTheLaidModelAndNamesIt) {
  const double share = 0.7;
  const TVector3 offset{0.12, 0.05, 0.2};
  const TVector3 gain{0.9, 0.6, 0.35};
  struct Case {
    const char* name;
    TFitModel laid;
  };
  // Each model is laid in turn and both are fitted to the same patches, so the comparison has to
  // name the right one in both directions.
  for (const Case c : {Case{"overlay", TFitModel::Additive}, Case{"filter", TFitModel::Multiplicative}}) {
    SCOPED_TRACE(c.name);
    std::vector<TFitPatch> patches;
    for (const TVector3& x : KnownColours(24))
      patches.push_back(Patch(x, c.laid == TFitModel::Additive ? Overlaid(x, share, offset) : Filtered(x, gain)));
    const TCastFit fit = FitBoth(patches, kSrgb);
    // Stops the test here if either fit is absent, since the optionals are dereferenced below.
    ASSERT_TRUE(fit.additive && fit.multiplicative);
    const TModelFit& laid = c.laid == TFitModel::Additive ? *fit.additive : *fit.multiplicative;
    EXPECT_EQ(laid.kept, patches.size());
    EXPECT_LT(laid.rmsLevels, 1e-6);
    EXPECT_LT(laid.maxDeltaE, 1e-6);
    for (int ch = 0; ch < 3; ++ch) {
      // The fitted white and black are what the cast makes of light 1 and 0: share + offset and
      // offset for the overlay, the gain and exactly 0 for the filter, which has no offset term.
      if (c.laid == TFitModel::Additive) {
        EXPECT_NEAR(laid.white[ch], share + offset[ch], 1e-9);
        EXPECT_NEAR(laid.black[ch], offset[ch], 1e-9);
      } else {
        EXPECT_NEAR(laid.white[ch], gain[ch], 1e-9);
        EXPECT_EQ(laid.black[ch], 0);
      }
    }
    ASSERT_TRUE(fit.better);
    EXPECT_EQ(*fit.better, c.laid);
    // The wrong model must miss by more than a level, or the choice would rest on rounding noise.
    // A filter, for one, cannot explain the light an overlay puts on black.
    EXPECT_GT(fit.worseRms, 1.0);
  }
}

// A neutral patch brings three measurements and one unknown, its grey. The known patches fix the
// scale (a white for the filter, a white and a black for the overlay), and the greys must then
// agree with it.
TEST(CastFit, NeutralPatchesOfUnknownGrey) {
  const TVector3 gain{0.8, 0.7, 0.5};
  const double share = 0.75;
  const TVector3 offset{0.1, 0.02, 0.15};
  std::vector<TFitPatch> filtered{Patch({1, 1, 1}, gain)},
      overlaid{Patch({1, 1, 1}, Overlaid({1, 1, 1}, share, offset)), Patch({0, 0, 0}, offset)};
  for (double g : {0.05, 0.2, 0.45, 0.7}) {
    TFitPatch n;
    // The known colour is left unset: the fit may rely only on the three channels having been
    // equal before the cast.
    n.kind = TPatchKind::Neutral;
    n.measured = Filtered({g, g, g}, gain);
    filtered.push_back(n);
    n.measured = Overlaid({g, g, g}, share, offset);
    overlaid.push_back(n);
  }
  const TModelFit f = FitModel(TFitModel::Multiplicative, filtered, kSrgb);
  const TModelFit a = FitModel(TFitModel::Additive, overlaid, kSrgb);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(f.gain[c], gain[c], 1e-9);
    EXPECT_NEAR(a.white[c], share + offset[c], 1e-9);
    EXPECT_NEAR(a.black[c], offset[c], 1e-9);
  }
  EXPECT_NEAR(a.share, share, 1e-9);
  EXPECT_LT(f.rmsLevels, 1e-6);
  EXPECT_LT(a.rmsLevels, 1e-6);
}

TEST(CastFit, LeavesOutThePatchesThatDoNotFit) {
  const double share = 0.6;
  const TVector3 offset{0.2, 0.1, 0.05};
  std::vector<TFitPatch> patches;
  std::mt19937 random(3);
  // The noise is small but not zero, so the test also shows that ordinary scatter is not mistaken
  // for a bad patch.
  std::normal_distribution<double> noise(0, 0.0005);
  for (const TVector3& x : KnownColours(24)) {
    TVector3 y = Overlaid(x, share, offset);
    for (double& l : y) l += noise(random);
    patches.push_back(Patch(x, y));
  }
  // A sticker over one patch, a reflection on another, and one whose mean rests on too little.
  patches[5].measured = {0.9, 0.1, 0.1};
  // Adds the same light to all three channels, so the patch is too bright without an odd hue.
  for (double& l : patches[9].measured) l += 0.15;
  // This measurement is as good as its neighbours'. Only the mark excludes it, which is why its
  // reason is Share and not Residual.
  patches[14].spoiled = true;
  const TModelFit fit = FitModel(TFitModel::Additive, patches, kSrgb);
  for (std::size_t k = 0; k < patches.size(); ++k) {
    SCOPED_TRACE(k);
    const TLeftOut expected = k == 5 || k == 9 ? TLeftOut::Residual : k == 14 ? TLeftOut::Share : TLeftOut::Kept;
    EXPECT_EQ(fit.patches[k].leftOut, expected);
  }
  EXPECT_EQ(fit.kept, patches.size() - 3);
  // The tolerance is far wider than the 1e-9 used elsewhere because the kept patches carry noise.
  EXPECT_NEAR(fit.share, share, 2e-3);
  // A patch left out of the fit is still compared with the prediction, so its colour difference is
  // reported.
  EXPECT_GT(fit.patches[5].deltaE, 10);
  // The rms covers the kept patches only; the two displaced ones would push it well past half a
  // level.
  EXPECT_LT(fit.rmsLevels, 0.5);

  // Without anything spoiled, noise alone leaves nothing out.
  patches[5].measured = Overlaid(patches[5].known, share, offset);
  patches[9].measured = Overlaid(patches[9].known, share, offset);
  patches[14].spoiled = false;
  EXPECT_EQ(FitModel(TFitModel::Additive, patches, kSrgb).kept, patches.size());
}

// Clipping is judged per channel: a patch still counts through its unclipped channels and drops
// out only when none is left.
TEST(CastFit, AChannelClippedAcrossAPatchGivesNoEquation) {
  const double share = 0.7;
  const TVector3 offset{0.12, 0.05, 0.2};
  const TVector3 gain{0.9, 0.6, 0.35};
  // Which channels are clipped across which patch; a clipped channel's measurement is made wrong,
  // as a clip makes it, so that it spoils the fit if it counts.
  struct Clip {
    // Index into the patch list built below: 0 to 23 are known colours, 24 and 25 the neutrals, 26
    // the last colour. Changing the order or the count there breaks these indices.
    std::size_t patch;
    std::array<bool, 3> clipped;
  };
  const std::vector<Clip> clips{
      {4, {true, false, false}},   // a colour clipped in red
      {24, {false, false, true}},  // a neutral clipped in blue: two equations for its grey
      {25, {true, true, false}},   // a neutral with one channel left
      {26, {true, true, true}},    // a colour clipped in every channel
  };
  for (const TFitModel laid : {TFitModel::Additive, TFitModel::Multiplicative}) {
    SCOPED_TRACE(laid == TFitModel::Additive ? "overlay" : "filter");
    const auto cast = [&](const TVector3& x) {
      return laid == TFitModel::Additive ? Overlaid(x, share, offset) : Filtered(x, gain);
    };
    std::vector<TFitPatch> patches;
    for (const TVector3& x : KnownColours(24)) patches.push_back(Patch(x, cast(x)));
    for (const double g : {0.3, 0.55}) {
      TFitPatch n;
      n.kind = TPatchKind::Neutral;
      n.measured = cast({g, g, g});
      patches.push_back(n);
    }
    patches.push_back(Patch({0.4, 0.5, 0.6}, cast({0.4, 0.5, 0.6})));
    for (const Clip& clip : clips) {
      patches[clip.patch].clipped = clip.clipped;
      for (int c = 0; c < 3; ++c) {
        // Red and green are forced to 0 and blue to 1, far from the true values, so a clipped
        // channel that slipped into the equations would break the 1e-9 checks.
        if (clip.clipped[c]) patches[clip.patch].measured[c] = c == 2 ? 1 : 0;
      }
    }
    const TModelFit fit = FitModel(laid, patches, kSrgb);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(fit.white[c], laid == TFitModel::Additive ? share + offset[c] : gain[c], 1e-9);
      EXPECT_NEAR(fit.black[c], laid == TFitModel::Additive ? offset[c] : 0, 1e-9);
    }
    EXPECT_LT(fit.rmsLevels, 1e-6);
    EXPECT_LT(fit.maxDeltaE, 1e-6);
    // Of 27 patches only number 26, clipped in every channel, is dropped.
    EXPECT_EQ(fit.kept, patches.size() - 1);
    for (std::size_t k = 0; k < patches.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(fit.patches[k].leftOut, k == 26 ? TLeftOut::Clipped : TLeftOut::Kept);
      EXPECT_LT(fit.patches[k].levels, 1e-6);
      for (int c = 0; c < 3; ++c) {
        // A clipped channel reports a residual of exactly 0, although the value stored there is
        // wrong.
        if (patches[k].clipped[c]) {
          EXPECT_EQ(fit.patches[k].residual[c], 0);
        }
      }
    }
    // The neutral left with one channel is predicted grey at the level that channel gives.
    const TVector3 grey = fit.patches[25].predicted;
    // Only blue is left to give the grey. For the overlay it measures 0.7 × 0.55 + 0.2 = 0.585, so
    // the grey is (0.585 − 0.2) / 0.7 = 0.55, and red is then predicted as 0.7 × 0.55 + 0.12 =
    // 0.505.
    const TVector3 expected = cast({0.55, 0.55, 0.55});
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(grey[c], expected[c], 1e-9);
  }
}

TEST(CastFit, SaysWhatIsMissing) {
  TFitPatch white = Patch({1, 1, 1}, {0.9, 0.8, 0.7});
  white.kind = TPatchKind::White;
  TFitPatch black = Patch({0, 0, 0}, {0.1, 0.1, 0.1});
  black.kind = TPatchKind::Black;
  TFitPatch neutral;
  neutral.kind = TPatchKind::Neutral;
  neutral.measured = {0.4, 0.4, 0.3};
  // Has known light in red alone. Its measured green and blue of 0.1 give a filter no gain,
  // because the known light there is 0.
  TFitPatch redOnly = Patch({0.8, 0, 0}, {0.7, 0.1, 0.1});
  struct Case {
    const char* name;
    TFitModel model;
    std::vector<TFitPatch> patches;
    const char* message;
  };
  // Two whites count as one colour, since a line through a single point has no slope. In the last
  // case red and green are covered by known light, so the message must name blue.
  const Case cases[] = {
      {"nothing", TFitModel::Additive, {}, "there is no patch to fit"},
      {"only neutrals",
       TFitModel::Additive,
       {neutral, neutral},
       "the overlay needs patches of known colour: neutral patches alone give no scale (add a white, a black or a "
       "grey level)"},
      {"one known colour with neutrals",
       TFitModel::Additive,
       {white, white, neutral},
       "the patches of known colour are all one colour: the overlay needs two that differ, such as a white and a "
       "black"},
      {"black and neutrals",
       TFitModel::Multiplicative,
       {black, neutral},
       "the filter needs a patch of known colour with red light (a white, a grey level or a colour): black and "
       "neutral patches give no scale"},
      {"no blue light",
       TFitModel::Multiplicative,
       {redOnly, Patch({0.5, 0.5, 0}, {0.4, 0.4, 0.1})},
       "the filter needs a patch of known colour with blue light (a white, a grey level or a colour): black and "
       "neutral patches give no scale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW_MESSAGE(FitModel(c.model, c.patches, kSrgb), c.message);
  }
  // Channels clipped across patches give no equation, whatever was measured there.
  TFitPatch whiteNoRed = white, blackNoRed = black, whiteNoBlue = white;
  whiteNoRed.clipped = blackNoRed.clipped = {true, false, false};
  whiteNoBlue.clipped = {false, false, true};
  // Its known colour differs from white and would complete the overlay if it counted, so the error
  // shows that it is ignored.
  TFitPatch allClipped = Patch({0.2, 0.4, 0.6}, {1, 1, 1});
  allClipped.clipped = {true, true, true};
  const Case clippedCases[] = {
      {"red clipped in every known patch",
       TFitModel::Additive,
       {whiteNoRed, blackNoRed},
       "every patch of known colour is clipped in red: the overlay needs one measured in each channel"},
      {"blue light only where it is clipped",
       TFitModel::Multiplicative,
       {whiteNoBlue, redOnly},
       "every patch of known colour with blue light is clipped in blue: the filter needs one measured there"},
      {"a patch clipped in every channel counts for nothing",
       TFitModel::Additive,
       {white, allClipped},
       "the patches of known colour are all one colour: the overlay needs two that differ, such as a white and a "
       "black"},
  };
  for (const Case& c : clippedCases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW_MESSAGE(FitModel(c.model, c.patches, kSrgb), c.message);
  }
  // A neutral measured in red gives red's offset once its grey is known from the others.
  EXPECT_NO_THROW(FitModel(TFitModel::Additive, {whiteNoRed, blackNoRed, neutral}, kSrgb));
  // A spoiled patch counts for nothing.
  black.spoiled = true;
  // With the black spoiled, only the white remains, and the message is the one for a single known
  // colour.
  EXPECT_THROW_MESSAGE(FitModel(TFitModel::Additive, {white, black}, kSrgb),
                       "the patches of known colour are all one colour: the overlay needs two that differ, such as a "
                       "white and a black");
  // Both models tried: each says its own.
  const TCastFit both = FitBoth({white, neutral}, kSrgb);
  // One white suffices for the filter but not for the overlay. FitBoth does not throw for this: it
  // leaves that fit empty, keeps the reason as text, and names no better model because there is
  // nothing to compare.
  EXPECT_FALSE(both.additive);
  EXPECT_TRUE(both.multiplicative);
  EXPECT_FALSE(both.better);
  EXPECT_NE(both.additiveMissing, "");
}

// The two pairs that differ only in the last b, 0.0009 against 0.0011, give 7.1792 and 7.2195: the
// hues pass 180 degrees apart there and the mean hue flips to the other side. They catch a wrong
// branch in the hue averaging.
TEST(DeltaE2000, SharmasPairs) {
  struct Case {
    TLab one, other;
    double expected;
  };
  // From Sharma, Wu and Dalal's table of test data (pairs 1, 7, 13, 15, 17 and 25).
  const Case cases[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0011}, 7.2195},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
  };
  for (const Case& c : cases) {
    // Half a unit of the fourth decimal, the precision of the expected values. The swapped call
    // below checks that the order of the colours does not matter.
    EXPECT_NEAR(DeltaE2000(c.one, c.other), c.expected, 5e-5);
    EXPECT_NEAR(DeltaE2000(c.other, c.one), c.expected, 5e-5);
  }
  // Equal full light must land on the neutral axis at L 100, which needs Lab's reference white to
  // match the white this matrix produces.
  const TLab white = LabOfRgb({1, 1, 1}, kSrgbToXyz);
  EXPECT_NEAR(white.L, 100, 1e-9);
  EXPECT_NEAR(white.a, 0, 1e-9);
  EXPECT_NEAR(white.b, 0, 1e-9);
}

}  // namespace
}  // namespace detint
