// Paints the sample's clean scene with integer arithmetic only, and mixes in its overlay.
#include "resources/sample_scene.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "colour/transfer.h"

namespace detint {

namespace {

constexpr TColor kSurround = MakeColor(118, 118, 118);

// The chart's patches, row by row: natural colours, saturated colours, primaries and
// secondaries, and a neutral row from near white to dark grey.
constexpr std::array<TColor, 24> kChart = {
    MakeColor(115, 82, 68),   MakeColor(194, 150, 130), MakeColor(98, 122, 157),  MakeColor(87, 108, 67),
    MakeColor(133, 128, 177), MakeColor(103, 189, 170), MakeColor(214, 126, 64),  MakeColor(80, 91, 166),
    MakeColor(193, 90, 99),   MakeColor(94, 64, 108),   MakeColor(157, 188, 64),  MakeColor(224, 163, 64),
    MakeColor(64, 64, 150),   MakeColor(70, 148, 73),   MakeColor(175, 64, 64),   MakeColor(231, 199, 0),
    MakeColor(187, 86, 149),  MakeColor(0, 133, 161),   MakeColor(243, 243, 242), MakeColor(200, 200, 200),
    MakeColor(160, 160, 160), MakeColor(122, 122, 121), MakeColor(85, 85, 85),    MakeColor(64, 64, 64),
};

struct TRect {
  int left, top, width, height;
  bool Contains(int i, int j) const { return i >= left && i < left + width && j >= top && j < top + height; }
};

// Grey ramp along the top: 17 steps evenly spaced in linear light, 0 to 1.
constexpr TRect kRamp{0, 0, kSampleWidth, 64};
constexpr int kRampSteps = 17;
// Chart: 6 × 4 patches of 84 pixels, 92 apart.
constexpr TRect kChartArea{24, 88, 6 * 92 - 8, 4 * 92 - 8};
constexpr int kPatch = 84, kPitch = 92;
// Hue sweep, fading to white downwards.
constexpr TRect kHue{600, 88, 528, 360};
// Three horizontal gradient strips along the bottom.
constexpr TRect kStrips[3] = {{24, 480, 1104, 80}, {24, 568, 1104, 80}, {24, 656, 1104, 88}};
constexpr TColor kStripFrom[3] = {MakeColor(70, 110, 200), MakeColor(90, 200, 120), MakeColor(64, 64, 64)};
constexpr TColor kStripTo[3] = {MakeColor(250, 180, 90), MakeColor(200, 90, 190), MakeColor(255, 255, 255)};

// a + (b − a) × num / den, rounded to nearest, for 0 <= num <= den.
int Lerp(int a, int b, int num, int den) {
  const int d = (b - a) * num;
  return a + (d >= 0 ? (2 * d + den) / (2 * den) : -((-2 * d + den) / (2 * den)));
}

TColor LerpColor(TColor a, TColor b, int num, int den) {
  return MakeColor(Lerp(RedOf(a), RedOf(b), num, den), Lerp(GreenOf(a), GreenOf(b), num, den),
                   Lerp(BlueOf(a), BlueOf(b), num, den));
}

// A fully saturated hue at position p of 0 .. 1530 (six sextants of 255), raised to a pastel
// whose levels stay within 64 .. 255.
TColor PastelHue(int p) {
  const int sextant = p / 255, f = p % 255;
  int r = 0, g = 0, b = 0;
  switch (sextant) {
    case 0:
      r = 255, g = f;
      break;
    case 1:
      r = 255 - f, g = 255;
      break;
    case 2:
      g = 255, b = f;
      break;
    case 3:
      g = 255 - f, b = 255;
      break;
    case 4:
      r = f, b = 255;
      break;
    default:
      r = 255, b = 255 - f;
      break;
  }
  return MakeColor(Lerp(64, 255, r, 255), Lerp(64, 255, g, 255), Lerp(64, 255, b, 255));
}

int RampLevel(int step) {
  return LumToLevel(static_cast<double>(step) / (kRampSteps - 1), chRed, tmSRGB, TDisplayParams{});
}

// The shapes lying over the gradient strips; the first that contains the pixel wins.
bool ShapeAt(int i, int j, TColor& color) {
  auto inDisc = [&](int cx, int cy, int r) { return (i - cx) * (i - cx) + (j - cy) * (j - cy) <= r * r; };
  if (inDisc(170, 600, 70)) {
    color = inDisc(170, 600, 40) ? MakeColor(255, 255, 0) : MakeColor(255, 0, 0);
    return true;
  }
  // A black triangle standing on its base.
  if (j >= 510 && j < 690 && 2 * std::abs(i - 420) <= (j - 510)) {
    color = MakeColor(0, 0, 0);
    return true;
  }
  // A white ring.
  if (inDisc(680, 610, 80) && !inDisc(680, 610, 52)) {
    color = MakeColor(255, 255, 255);
    return true;
  }
  // Pure blue and pure green squares.
  if (TRect{820, 520, 90, 90}.Contains(i, j)) {
    color = MakeColor(0, 0, 255);
    return true;
  }
  if (TRect{860, 600, 90, 90}.Contains(i, j)) {
    color = MakeColor(0, 255, 0);
    return true;
  }
  // A fine black and white checkerboard of 4-pixel squares.
  if (TRect{1000, 530, 96, 160}.Contains(i, j)) {
    color = ((i - 1000) / 4 + (j - 530) / 4) % 2 ? MakeColor(255, 255, 255) : MakeColor(0, 0, 0);
    return true;
  }
  return false;
}

TColor SceneAt(int i, int j) {
  if (kRamp.Contains(i, j)) {
    const int level = RampLevel(i * kRampSteps / kSampleWidth);
    return MakeColor(level, level, level);
  }
  if (kChartArea.Contains(i, j)) {
    const int ci = (i - kChartArea.left) / kPitch, cj = (j - kChartArea.top) / kPitch;
    const bool inPatch = (i - kChartArea.left) % kPitch < kPatch && (j - kChartArea.top) % kPitch < kPatch;
    return inPatch ? kChart[cj * 6 + ci] : kSurround;
  }
  if (kHue.Contains(i, j)) {
    const TColor hue = PastelHue((i - kHue.left) * 1530 / kHue.width);
    return LerpColor(hue, MakeColor(255, 255, 255), j - kHue.top, kHue.height);
  }
  TColor shape = 0;
  if (ShapeAt(i, j, shape)) return shape;
  for (int s = 0; s < 3; ++s) {
    if (kStrips[s].Contains(i, j)) {
      return LerpColor(kStripFrom[s], kStripTo[s], i - kStrips[s].left, kStrips[s].width - 1);
    }
  }
  return kSurround;
}

}  // namespace

void PaintCleanScene(TRaster& picture) {
  if (picture.Width() != kSampleWidth || picture.Height() != kSampleHeight) {
    throw std::invalid_argument("the sample scene needs a 1152 x 768 picture");
  }
  for (int i = 0; i < kSampleWidth; ++i) {
    for (int j = 0; j < kSampleHeight; ++j) picture.SetPixel(i, j, SceneAt(i, j));
  }
}

void ApplySampleOverlay(TRaster& picture) {
  // The overlay's light is the same for every pixel and a level's light depends on the level
  // alone, so the mix is a per-channel table of the 256 levels.
  const TDisplayParams none{};
  const double a = kSampleTransparency / 100;
  const int overlay[3] = {RedOf(kSampleOverlay), GreenOf(kSampleOverlay), BlueOf(kSampleOverlay)};
  TLevelMap mix;
  for (int c = 0; c < 3; ++c) {
    const auto channel = static_cast<TChannel>(c);
    const double lumOverlay = LevelToLum(overlay[c], channel, tmSRGB, none);
    for (int level = 0; level < 256; ++level) {
      const double lum = a * LevelToLum(level, channel, tmSRGB, none) + (1 - a) * lumOverlay;
      mix.channel[c][level] = static_cast<std::uint8_t>(LumToLevel(lum, channel, tmSRGB, none));
    }
  }
  const int w = picture.Width(), h = picture.Height();
  for (int i = 0; i < w; ++i) {
    for (int j = 0; j < h; ++j) picture.SetPixel(i, j, mix.Apply(picture.Pixel(i, j)));
  }
}

}  // namespace detint
