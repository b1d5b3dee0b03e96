// The samples of a libvips picture, for tests that compare them with what they expect.
#pragma once

#include <cstddef>
#include <vector>
#include <vips/vips8>

namespace detint::test {

// Every sample of the picture, interleaved, rows top first, as Sample (std::uint8_t for an 8-bit
// picture, std::uint16_t for a 16-bit one).
template <class Sample>
std::vector<Sample> SamplesOf(const vips::VImage& image) {
  std::size_t size = 0;
  void* memory = image.write_to_memory(&size);
  const auto* samples = static_cast<const Sample*>(memory);
  std::vector<Sample> result(samples, samples + size / sizeof(Sample));
  g_free(memory);
  return result;
}

}  // namespace detint::test
