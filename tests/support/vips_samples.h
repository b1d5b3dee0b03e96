// The samples of a libvips picture, for tests that compare them with what they expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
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

// A width x height picture of random samples of the given depth (8 or 16 bits), as an image of
// libvips' own memory.
inline vips::VImage RandomImage(int width, int height, int bands, int bits, std::mt19937& random) {
  const std::size_t count =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(bands);
  std::vector<std::uint16_t> samples(count);
  for (std::uint16_t& s : samples) s = static_cast<std::uint16_t>(random() % (bits == 8 ? 256 : 65536));
  // copy_memory keeps an image made from memory as it is: copied first, it is written anew.
  vips::VImage image =
      vips::VImage::new_from_memory(samples.data(), count * 2, width, height, bands, VIPS_FORMAT_USHORT).copy();
  if (bits == 8) image = image.cast(VIPS_FORMAT_UCHAR);
  return image.copy_memory();
}

}  // namespace detint::test
