// The highest and lowest sample of each colour channel over a run of interleaved pixels held in
// memory: the one scan behind the white and black points of every picture held so, at 8 or 16 bits
// per sample, whatever its band count and channel order. The vector loop of each layout
// (level_kernels.h) is chosen here alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "colour/raster.h"
#include "colour/table_rows.h"

namespace detint {

// A run holds `pixels` pixels of `bands` samples each (1 to 4). The first `colours` of a pixel's
// samples are colour: 1, a grey sample standing for all three channels; 3, red, green and blue in
// `order`. Any further sample (alpha, the unused byte of a 32-bit BMP pixel) is passed over. Another
// layout throws std::invalid_argument.

// Takes the run's 8-bit samples into p: BR, BG and BB rise to the highest sample of each channel,
// DR, DG and DB fall to the lowest. A picture's rows are taken one after another into the same p,
// which starts as TPoints{}.
void IncludeSamples(TPoints& p, const std::uint8_t* samples, std::size_t pixels, int bands, int colours,
                    TChannelOrder order);

// The points of one run by itself, on its samples' scale (0..255 or 0..65535); no pixels give
// TPoints{}, as the detection of an empty picture does.
TPoints SampleBounds(const std::uint8_t* samples, std::size_t pixels, int bands, int colours, TChannelOrder order);
TPoints SampleBounds(const std::uint16_t* samples, std::size_t pixels, int bands, int colours, TChannelOrder order);

}  // namespace detint
