// The built-in sample picture: a clean test scene under a strong bluish additive overlay.
#pragma once

#include "colour/raster.h"

namespace detint {

constexpr int kSampleWidth = 1152;
constexpr int kSampleHeight = 768;

// The overlay that the sample picture carries, mixed in linear light under the sRGB curve:
// observed = (T / 100) × scene + ((100 − T) / 100) × overlay, channel by channel.
constexpr double kSampleTransparency = 58;
constexpr TColor kSampleOverlay = MakeColor(24, 48, 132);

// Paints the clean scene into picture, which must be kSampleWidth × kSampleHeight: a grey ramp
// from pure black to pure white, a 24-patch colour chart, smooth gradients and a few shapes.
// Every channel level of the scene is 0 or at least 64: darker levels are crushed together by
// the overlay and no removal could tell them apart again.
void PaintCleanScene(TRaster& picture);

// Mixes the sample's overlay into every pixel of picture, in place.
void ApplySampleOverlay(TRaster& picture);

}  // namespace detint
