// Correcting a picture read through libvips with the per-channel level table of a removal.
#include "cli/image_removal.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace detint::cli {

formats::TImage RemoveThroughTable(formats::TImage source, const TLevelTable& table) {
  if (!table.faultless) {
    for (int i = 0; i < source.Width(); ++i) {
      for (int j = 0; j < source.Height(); ++j) {
        const TFault fault = table.FaultOf(source.Pixel(i, j));
        if (fault != TFault::None) Raise(fault);
      }
    }
  }
  return std::move(source).Mapped(table.map);
}

formats::TImage RemoveThroughTable16(formats::TImage source, const TSampleTable16& table) {
  const std::vector<std::uint16_t>& samples = source.Samples16();
  const std::size_t width = static_cast<std::size_t>(source.Width());
  const std::size_t pixels = width * static_cast<std::size_t>(source.Height());
  const int bands = source.Bands();
  const int colours = source.Grey() ? 1 : 3;
  const auto at = [&](std::size_t i, std::size_t j, int c) {
    return samples[(j * width + i) * bands + (colours == 1 ? 0 : c)];
  };
  if (!table.faultless) {
    for (std::size_t i = 0; i < width; ++i) {
      for (std::size_t j = 0; j < static_cast<std::size_t>(source.Height()); ++j) {
        const TFault fault = table.FaultOf(at(i, j, 0), at(i, j, 1), at(i, j, 2));
        if (fault != TFault::None) Raise(fault);
      }
    }
  }
  const int channels = source.HasAlpha() ? 4 : 3;
  if (colours == 3) {
    // RGB(A) samples are mapped where they lie, in the picture's own storage when it was given up.
    std::vector<std::uint16_t> rgb = source.TakeSamples16();
    ApplySampleTable16(table, rgb.data(), rgb.data(), pixels, channels);
    return source.WithRgbSamples16(std::move(rgb));
  }
  // A grey picture's rows as RGB(A), its sample spread over the three channels, then mapped.
  std::vector<std::uint16_t> rgb(pixels * channels);
  const std::uint16_t* s = samples.data();
  std::uint16_t* d = rgb.data();
  for (std::size_t p = 0; p < pixels; ++p, s += bands, d += channels) {
    d[0] = s[0];
    d[1] = s[colours == 1 ? 0 : 1];
    d[2] = s[colours == 1 ? 0 : 2];
    if (channels == 4) d[3] = s[bands - 1];
  }
  ApplySampleTable16(table, rgb.data(), rgb.data(), pixels, channels);
  return source.WithRgbSamples16(std::move(rgb));
}

}  // namespace detint::cli
