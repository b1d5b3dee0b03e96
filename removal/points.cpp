// Detecting the points of a picture held whole.
#include "removal/points.h"

#include <cstddef>

#include "colour/detect.h"
#include "formats/image_levels.h"

namespace detint::removal {

TPoints DetectedPoints(const THeldPicture& picture, double clip) {
  if (picture.Depth() != 16) return ClippedPoints(picture.Colours(), clip);
  const formats::TSampleImage& image = *picture.samples;
  const std::size_t pixels = static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height());
  return ClippedSamplePoints16(image.Samples16().data(), pixels, image.Bands(), image.Grey() ? 1 : 3, clip);
}

TPoints DetectedPoints(const TChannelHistograms& counts, double clip) { return HistogramPoints(counts, clip); }

TPoints DetectedLevels(const THeldPicture& picture) {
  if (picture.Depth() == 16) return formats::DetectedLevels(*picture.samples);
  return DetectPoints(picture.Colours());
}

}  // namespace detint::removal
