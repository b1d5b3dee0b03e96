// Detecting the points of a picture held whole.
#include "removal/points.h"

#include <cstddef>

#include "colour/detect.h"
#include "formats/sample_levels.h"

namespace detint::removal {

TPoints DetectedPoints(const formats::TPicture& picture, double clip) {
  if (picture.BitsPerSample() != 16) return ClippedPoints(picture.Levels(), clip);
  const formats::TSampleRaster& image = *picture.Samples();
  const std::size_t pixels = static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height());
  return ClippedSamplePoints16(image.Samples16().data(), pixels, image.Bands(), image.Grey() ? 1 : 3, clip);
}

TPoints DetectedPoints(const TChannelHistograms& counts, double clip) { return HistogramPoints(counts, clip); }

TPoints DetectedLevels(const formats::TPicture& picture) {
  if (picture.BitsPerSample() == 16) return formats::DetectedLevels(*picture.Samples());
  return DetectPoints(picture.Levels());
}

TRegionLevels PickedLevels(const formats::TPicture& picture, const TPixelRect& rect) {
  if (picture.BitsPerSample() == 16) return formats::SampleRegionLevels(*picture.Samples(), rect);
  return RegionLevels(picture.Levels(), rect);
}

}  // namespace detint::removal
