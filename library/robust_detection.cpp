// Robust detection on the caller's pixels.
#include "library/robust_detection.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "detint/error.h"
#include "formats/sample_raster.h"
#include "removal/robust_mean.h"

namespace detint::lib {

namespace {

// The red, green and blue samples of rect as a picture of its own, on the picture's depth.
template <typename Sample>
formats::TPicture AreaPicture(const Sample* samples, const ImageView& image, const TPixelRect& rect) {
  std::vector<Sample> rgb;
  rgb.reserve(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height) * 3);
  for (int j = rect.top; j < rect.top + rect.height; ++j) {
    // Rows follow each other without padding. With a width of 100, 4 channels and left 10, row 5
    // starts at sample (5 * 100 + 10) * 4 = 2040. The casts keep the product out of int, which a
    // large picture would overflow.
    const Sample* s = samples + (static_cast<std::size_t>(j) * image.width + static_cast<std::size_t>(rect.left)) *
                                    static_cast<std::size_t>(image.channels);
    // Copies three samples but steps by the channel count, so alpha is left out.
    for (int i = 0; i < rect.width; ++i, s += image.channels) rgb.insert(rgb.end(), s, s + 3);
  }
  if constexpr (sizeof(Sample) == 1)
    return formats::TSampleRaster::FromSamples(rect.width, rect.height, 3, std::move(rgb));
  else
    return formats::TSampleRaster::FromSamples16(rect.width, rect.height, 3, std::move(rgb));
}

// Adds the rows of the cell rows first .. last - 1 into sums.
template <typename Sample>
void AddCellRows(const Sample* samples, const ImageView& image, removal::TCellSums& sums, int first, int last) {
  // Cell rows become pixel rows: with cells of 8, first 2 and last 4 cover rows 16 to 31.
  const int cell = sums.Grid().cell;
  const std::size_t stride = image.width * static_cast<std::size_t>(image.channels);
  for (int j = first * cell; j < last * cell; ++j)
    sums.AddSamples(j, samples + static_cast<std::size_t>(j) * stride, image.channels, false);
}

// Sums the whole picture by cells, chooses the two areas from the sums, and only then copies out
// those areas for their exact means. The sums must be complete before ChooseAreas reads them.
template <typename Sample>
removal::TRobustPoints Detected(const Sample* samples, const ImageView& image) {
  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  const int maxLevel = sizeof(Sample) == 1 ? 255 : 65535;
  removal::TCellSums sums(width, height, maxLevel);
  removal::SumCellRows(sums, [&](int first, int last) { AddCellRows(samples, image, sums, first, last); });
  const removal::TRobustAreas areas = removal::ChooseAreas(sums);
  // The copied area is a picture of its own, so its rectangle starts at 0, 0 and not at rect's
  // place in the whole picture.
  const auto mean = [&](const TPixelRect& rect) {
    return removal::RobustMean(AreaPicture(samples, image, rect), {0, 0, rect.width, rect.height});
  };
  return removal::PointsOfAreas(areas, maxLevel, mean(areas.white), mean(areas.black));
}

}  // namespace

// The size test must come before Detected, which narrows width and height to int.
removal::TRobustPoints RobustPointsOf(const ImageView& image) {
  // The cells are counted in int, as a picture file's rows and columns are.
  if (image.width > INT_MAX || image.height > INT_MAX)
    throw Error(Say(Tr("the picture is too large for robust detection: %1 x %2 pixels", image.width, image.height)));
  if (image.bits == 8) return Detected(static_cast<const std::uint8_t*>(image.data), image);
  return Detected(static_cast<const std::uint16_t*>(image.data), image);
}

}  // namespace detint::lib
