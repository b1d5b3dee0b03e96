// White and black point detection: the per-channel highest and lowest levels of a picture, or
// (with --clip) the levels past a share of the brightest and darkest pixels of each channel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/raster.h"

namespace detint {

// The white point (BR, BG, BB: the highest level of each channel) and the black point (DR, DG, DB:
// the lowest) over every pixel. Each channel is taken by itself, so neither point need be the
// colour of a pixel. A picture without pixels gives white (0, 0, 0) and black (255, 255, 255).
// Reads every pixel once and changes nothing.
TPoints DetectPoints(const TRaster& picture);

// With percent 0 this is exactly DetectPoints. Otherwise, per channel, the white level is the
// level of the brightest pixel left once the floor(percent / 100 x pixels) brightest are set
// aside, and the black level likewise from the dark end; one stray pixel then no longer decides
// the estimate. percent lies in [0, 50).
TPoints ClippedPoints(const TRaster& picture, double percent);

// The same over 16-bit samples, the points coming out as samples 0..65535: `pixels` pixels of
// `bands` samples each, of which the first `colours` are colour (1: grey, read as three equal
// channels; 3: red, green, blue) and any further one is alpha, which is ignored. With percent 0
// these are the per-channel maximum and minimum; otherwise the share is set aside over a
// 65536-entry histogram per channel. An empty picture gives all points 0, as ClippedPoints does.
TPoints ClippedSamplePoints16(const std::uint16_t* samples, std::size_t pixels, int bands, int colours, double percent);

// The same from per-channel histograms (how many pixels hold each level or sample; 256 or 65536
// entries), the points coming out on their scale: the same points as from the pixels themselves.
TPoints HistogramPoints(const std::array<std::vector<std::uint64_t>, 3>& histograms, double percent);

}  // namespace detint
