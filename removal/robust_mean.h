// The mean colour of a rectangle of a picture that a few stray pixels cannot move.
#pragma once

#include <array>
#include <cstdint>

#include "colour/region_levels.h"
#include "formats/picture.h"
#include "removal/colour_rows.h"

namespace detint::removal {

struct TRobustMean {
  std::array<long double, 3> mean{};  // red, green, blue on the picture's scale, not rounded
  std::uint64_t kept = 0;             // pixels averaged
  double leftOut = 0;                 // share of the rectangle's pixels left out, 0..1
};

// The mean of the rectangle (which must lie inside the picture) over its pixels that are neither
// clipped (0 or full scale in any channel) nor outlying: a pixel lies out when one of its channels
// is further from that channel's median than 3.5 robust standard deviations (1.4826 x the median
// absolute deviation), or 1 % of full scale where the rectangle is flatter than that, so that JPEG
// noise on a flat card keeps every pixel while dust, a hot pixel or an edge goes. With no pixel
// within every channel's bound, the mean of the unclipped pixels; with none unclipped, kept is 0,
// leftOut 1 and the mean 0.
TRobustMean RobustMean(const TColourRows& rows, const TPixelRect& rect);
TRobustMean RobustMean(const formats::TPicture& picture, const TPixelRect& rect);

// A channel clipped (0 or full scale) in more than this share of a patch's pixels is clipped across
// the patch: the mean of its other pixels would rest on the side away from the clip only.
constexpr double kClippedAcross = 0.1;

struct TPatchMean : TRobustMean {
  std::array<bool, 3> clipped{};  // the channels clipped across the patch: their light is unknown
};

// A patch's mean channel by channel as far as clipping goes. A channel clipped across the patch is
// set aside: it is tested for no outlier, and its mean (over the pixels kept) says nothing reliable.
// In the other channels a pixel further from the median than RobustMean's bound (medians and
// deviations over every pixel) is left out of every channel, and counts in leftOut; a clipped value
// within the bound is noise cut off by the clip and is left out of its channel's mean only. With no
// pixel within every bound, or every channel clipped across, every pixel is kept.
TPatchMean PatchMean(const TColourRows& rows, const TPixelRect& rect);
TPatchMean PatchMean(const formats::TPicture& picture, const TPixelRect& rect);

}  // namespace detint::removal
