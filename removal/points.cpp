// Detecting the points of a picture held whole.
#include "removal/points.h"

#include <cstddef>

#include "colour/detect.h"
#include "formats/sample_levels.h"
#include "removal/scale.h"

namespace detint::removal {

TPoints DetectedPoints(const formats::TPicture& picture, double clip) {
  // Any depth but 16 is measured on levels. The code below relies on a 16-bit picture having
  // Samples().
  if (picture.BitsPerSample() != 16) return ClippedPoints(picture.Levels(), clip);
  const formats::TSampleRaster& image = *picture.Samples();
  // Widened before multiplying: 50000 x 50000 pixels would overflow an int.
  const std::size_t pixels = static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height());
  return ClippedSamplePoints16(image.Samples16().data(), pixels, image.Bands(), image.Grey() ? 1 : 3, clip);
}

TPoints DetectedPoints(const TChannelHistograms& counts, double clip) { return HistogramPoints(counts, clip); }

TPoints AsLevels(const formats::TPicture& picture, const TPoints& points) {
  // An empty picture's black point of 255 is a placeholder, not a 16-bit sample; scaled, it would
  // become 255 / 257, rounded to 1.
  if (picture.BitsPerSample() != 16 || picture.Width() == 0 || picture.Height() == 0) return points;
  return OnScale(points, 16, 8);
}

TRegionLevels PickedLevels(const formats::TPicture& picture, const TPixelRect& rect) {
  if (picture.BitsPerSample() == 16) return formats::SampleRegionLevels(*picture.Samples(), rect);
  return RegionLevels(picture.Levels(), rect);
}

}  // namespace detint::removal
