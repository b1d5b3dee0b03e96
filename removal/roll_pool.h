// One estimate for a roll of pictures under one cast: the pictures' estimates pooled in linear
// light, and how far each picture's own estimate lies from the pool.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "colour/raster.h"
#include "removal/correction.h"
#include "removal/light.h"

namespace detint::removal {

// A cast in linear light, whatever the light of the picture it was found in: the transparency as a
// share (T / 100) and the light of the colour's red, green and blue as shares of each channel's
// full light.
struct TRollCast {
  double t = 1;
  std::array<double, 3> colour{};
};

TRollCast CastOf(const TCorrection& correction);

// The median of the transparencies and of each channel of the colours (for an even count, the mean
// of the two middle ones), so that the pool's transparency is the roll's median one and not a mix
// of two pictures' channels.
TRollCast PooledCast(const std::vector<TRollCast>& casts);

// The points that give the cast in light, as 16-bit samples: the white point is what the cast
// makes of full light, the black point what it makes of no light (0 under a filter). Their
// estimate is the cast itself, but for the rounding of the samples (and a filter's transparency
// is the least white channel: a pooled filter colour with no channel at 0 raises it).
TPoints PointsOfCast(const TRollCast& cast, TRemovalKind kind, const TLight& light);

// A cast as a roll compares it: what it makes of pure white and of pure black, channel by channel,
// as shares of the full light (red, green, blue of white, then of black; black stays 0 under a
// filter). Unlike the transparency and the colour apart, these stay steady where an estimate is
// ill-conditioned: an overlay of a transparency near 100 % may have almost any colour.
using TRollFigures = std::array<double, 6>;

TRollFigures FiguresOf(const TRollCast& cast, TRemovalKind kind);

// A picture is flagged when one of its figures lies more than kRollFlagDistance robust spreads
// from the pool's; a figure's spread is 1.4826 x the median absolute deviation of the pictures
// from the pool (the standard deviation, for normal scatter), never below kRollSpreadFloor.
constexpr double kRollFlagDistance = 3.0;
constexpr double kRollSpreadFloor = 0.01;

struct TRollDistances {
  std::vector<double> distance;  // per picture: its largest figure's deviation in spreads
  std::vector<bool> flagged;
  TRollFigures spread{};  // the spread of each figure
};

TRollDistances RollDistances(const std::vector<TRollFigures>& own, const TRollFigures& pool);

// A roll pooled: the pool of the pictures' casts (none is a picture that gave no estimate), taken
// again without the pictures it flags, up to kRollPoolRounds times, until it flags the same ones,
// so that odd frames pull the pool of the others by nothing at all.
constexpr int kRollPoolRounds = 4;

struct TRollPooling {
  std::optional<TRollCast> pool;  // none when no picture gave an estimate
  std::vector<double> distance;   // per picture, 0 for one without an estimate
  std::vector<bool> flagged;
  TRollFigures spread{};
};

TRollPooling PoolRoll(const std::vector<std::optional<TRollCast>>& own, TRemovalKind kind);

}  // namespace detint::removal
