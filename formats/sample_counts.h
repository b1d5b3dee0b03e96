// Counting the colour samples of a picture's rows: what the detected points and the faults of a
// removal are found from, for a picture read in passes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace detint::formats {

// Per colour channel, how many pixels hold each sample: 256 entries for an 8-bit picture, 65536
// for a 16-bit one.
using TSampleCounts = std::array<std::vector<std::uint64_t>, 3>;

// Counts rows of interleaved samples of one layout: 1 to 4 bands (grey, grey and alpha, RGB,
// RGBA) of 8 or 16 bits (std::uint8_t or std::uint16_t samples). A grey sample counts in all three
// channels; alpha is not counted.
class TSampleCounter {
 public:
  TSampleCounter(int bands, int bits);

  void AddRow(const void* row, std::size_t pixels);
  TSampleCounts Counts() const;

 private:
  int bands_, bits_, lanes_;
  std::size_t entries_;
  // Per colour counted, per lane, per sample. An 8-bit row is counted in four lanes, one for each
  // pixel of four: a photo's neighbouring pixels often hold the same sample, and increments of one
  // counter wait for each other, which made counting as slow as decoding a JPEG.
  std::vector<std::uint64_t> counts_;
};

}  // namespace detint::formats
