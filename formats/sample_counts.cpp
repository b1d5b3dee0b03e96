// Counting the colour samples of a picture's rows.
#include "formats/sample_counts.h"

#include <stdexcept>

namespace detint::formats {

namespace {

// Counts n pixels of Bands samples each into the lanes of counts, pixel k into lane k % lanes;
// colours is 1 for grey, 3 for RGB.
template <int Bands, class Sample>
void CountPixels(const Sample* p, std::size_t n, int lanes, std::size_t entries, std::uint64_t* counts) {
  // With 2 or 4 bands the last sample is alpha, which the loops over kColours never reach.
  constexpr int kColours = Bands <= 2 ? 1 : 3;
  // The table of colour c and lane l starts at c * colour + l * lane. With 8 bits, green sample 10
  // in lane 2 is entry 1024 + 512 + 10 = 1546.
  const std::size_t lane = entries, colour = entries * static_cast<std::size_t>(lanes);
  std::size_t x = 0;
  if (lanes == 4) {
    for (; x + 4 <= n; x += 4, p += 4 * Bands) {
      for (int c = 0; c < kColours; ++c) {
        std::uint64_t* table = counts + c * colour;
        ++table[p[c]];
        ++table[lane + p[Bands + c]];
        ++table[2 * lane + p[2 * Bands + c]];
        ++table[3 * lane + p[3 * Bands + c]];
      }
    }
  }
  // The up to three pixels left over, or the whole row when there is one lane, go into lane 0. The
  // lane does not matter to the result, as Counts adds them up.
  for (; x < n; ++x, p += Bands) {
    for (int c = 0; c < kColours; ++c) ++counts[c * colour + p[c]];
  }
}

template <class Sample>
void CountRow(const Sample* row, std::size_t n, int bands, int lanes, std::size_t entries, std::uint64_t* counts) {
  // Makes the band count a compile-time constant for the inner loops. The constructor admits only
  // 1 to 4, so default means 4.
  switch (bands) {
    case 1:
      return CountPixels<1>(row, n, lanes, entries, counts);
    case 2:
      return CountPixels<2>(row, n, lanes, entries, counts);
    case 3:
      return CountPixels<3>(row, n, lanes, entries, counts);
    default:
      return CountPixels<4>(row, n, lanes, entries, counts);
  }
}

}  // namespace

TSampleCounter::TSampleCounter(int bands, int bits)
    : bands_(bands), bits_(bits), lanes_(bits == 8 ? 4 : 1), entries_(bits == 8 ? 256 : 65536) {
  if (bands < 1 || bands > 4 || (bits != 8 && bits != 16))
    throw std::invalid_argument("samples are counted in 1 to 4 bands of 8 or 16 bits");
  counts_.assign(static_cast<std::size_t>((bands <= 2 ? 1 : 3) * lanes_) * entries_, 0);
}

void TSampleCounter::AddRow(const void* row, std::size_t pixels) {
  if (bits_ == 8)
    CountRow(static_cast<const std::uint8_t*>(row), pixels, bands_, lanes_, entries_, counts_.data());
  else
    CountRow(static_cast<const std::uint16_t*>(row), pixels, bands_, lanes_, entries_, counts_.data());
}

TSampleCounts TSampleCounter::Counts() const {
  TSampleCounts result;
  const std::size_t colour = entries_ * static_cast<std::size_t>(lanes_);
  for (int c = 0; c < 3; ++c) {
    // Grey has one block of tables, which all three channels of the result read. The counts stay
    // as they are, so more rows may follow.
    const std::uint64_t* lanes = counts_.data() + (bands_ <= 2 ? 0 : static_cast<std::size_t>(c)) * colour;
    result[c].assign(lanes, lanes + entries_);
    for (int l = 1; l < lanes_; ++l) {
      for (std::size_t s = 0; s < entries_; ++s) result[c][s] += lanes[static_cast<std::size_t>(l) * entries_ + s];
    }
  }
  return result;
}

}  // namespace detint::formats
