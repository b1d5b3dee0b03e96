// Flat fields below both programs: a frame read in its own light as shares of full light, and a
// picture corrected pixel by pixel with the white and black frames of its run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/exception.h"
#include "colour/flat_field.h"
#include "formats/picture.h"
#include "removal/light.h"
#include "removal/table_cache.h"

namespace detint::removal {

// Frames that cannot correct a picture: of another size, clipped, without range.
class EFrameError : public Exception {
 public:
  using Exception::Exception;
};

// The smoothed frames a run corrects with: the white one, and under an overlay the black one.
struct TFlatFrames {
  TRemovalKind kind = TRemovalKind::Additive;
  TFrameGrid white;
  std::optional<TFrameGrid> black;
};

// A frame read whole, as the light of each pixel in light (the frame's own), the samples at the top
// of its scale counted per channel (clipped), given up to it.
TFrameLight FrameLight(formats::TPicture&& frame, const TLight& light, std::array<std::uint64_t, 3>& clipped);

// The pixels where the frames leave no range: white not above black by kFlatMargin in some channel.
std::uint64_t UnrangedPixels(const TFlatFrames& frames);

// What a picture's correction gave: the picture, and the pixels left as they were for want of range.
struct TFlatResult {
  formats::TPicture picture;
  std::uint64_t unranged = 0;
};

// Corrects the picture, given up to it, in its light: each channel's light (lum - k) / (w - k)
// under the white w and black k of its pixel (k = 0 under a filter), brought back to its samples.
// A BMP picture keeps its pixel format (each pixel the closest colour it holds); a picture of
// samples keeps its depth, alpha and metadata, a grey one becoming RGB. A pixel where the frames
// leave no range keeps its colour. Throws EFrameError for a picture of another size than the frames,
// and the light's errors.
TFlatResult CorrectFlat(formats::TPicture&& picture, const TFlatFrames& frames, const TLight& light, int threads);

}  // namespace detint::removal
