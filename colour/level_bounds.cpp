// Choosing the vector loop of the level bounds by the layout of a run.
#include "colour/level_bounds.h"

#include <stdexcept>

#include "colour/level_kernels.h"

namespace detint {

namespace {

// The kernel takes the channel order as a template argument, so the run-time order is settled once
// per run, outside the pixel loop.
template <int Stride, class Sample>
void IncludeColours(TPoints& p, const Sample* samples, std::size_t pixels, TChannelOrder order) {
  if (order == TChannelOrder::Rgb)
    AccumulateBounds<Stride, 3, TChannelOrder::Rgb>(samples, pixels, p);
  else
    AccumulateBounds<Stride, 3, TChannelOrder::Bgr>(samples, pixels, p);
}

template <class Sample>
void Include(TPoints& p, const Sample* samples, std::size_t pixels, int bands, int colours, TChannelOrder order) {
  // Grey feeds all three channels from one sample, so order plays no part here.
  if (colours == 1 && bands == 1) return AccumulateBounds<1, 1>(samples, pixels, p);
  if (colours == 1 && bands == 2) return AccumulateBounds<2, 1>(samples, pixels, p);
  if (colours == 3 && bands == 3) return IncludeColours<3>(p, samples, pixels, order);
  if (colours == 3 && bands == 4) return IncludeColours<4>(p, samples, pixels, order);
  // Reached by, say, 1 colour in 3 bands, before any sample is read, so p stays as it was.
  throw std::invalid_argument("a layout of samples the level bounds do not take");
}

}  // namespace

void IncludeSamples(TPoints& p, const std::uint8_t* samples, std::size_t pixels, int bands, int colours,
                    TChannelOrder order) {
  Include(p, samples, pixels, bands, colours, order);
}

TPoints SampleBounds(const std::uint8_t* samples, std::size_t pixels, int bands, int colours, TChannelOrder order) {
  TPoints p;
  Include(p, samples, pixels, bands, colours, order);
  return p;
}

TPoints SampleBounds(const std::uint16_t* samples, std::size_t pixels, int bands, int colours, TChannelOrder order) {
  // Without this, an empty run would come out with the starting lows of 65535.
  if (pixels == 0) return TPoints{};
  // The lows start at the top of the 16-bit scale: from the 255 of TPoints{}, a run whose darkest
  // red is 1000 would keep DR at 255.
  TPoints p{0, 0, 0, 65535, 65535, 65535};
  Include(p, samples, pixels, bands, colours, order);
  return p;
}

}  // namespace detint
