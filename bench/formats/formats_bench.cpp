// Times the two ways of applying a removal's level tables to a 6000 x 4000 RGB picture held in
// memory: our own loop over the samples (TSampleRaster::Mapped) and libvips' maplut, each with and
// without an alpha channel; and the detection of the white and black points of such pictures.
#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>
#include <vector>
#include <vips/vips8>

#include "formats/sample_levels.h"
#include "formats/sample_raster.h"

namespace detint {
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

formats::TSampleRaster RandomImage(int bands) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(kWidth) * kHeight * bands);
  for (std::uint8_t& s : samples) s = static_cast<std::uint8_t>(random());
  return formats::TSampleRaster::FromSamples(kWidth, kHeight, bands, std::move(samples));
}

TLevelMap SomeMap() {
  TLevelMap map;
  for (int c = 0; c < 3; ++c) {
    for (int level = 0; level < 256; ++level) map.channel[c][level] = static_cast<std::uint8_t>((level * (c + 3)) / 5);
  }
  return map;
}

void OwnLoop(benchmark::State& state) {
  const formats::TSampleRaster image = RandomImage(static_cast<int>(state.range(0)));
  const TLevelMap map = SomeMap();
  for (auto _ : state) benchmark::DoNotOptimize(image.Mapped(map));
}

// The picture with map applied by libvips' maplut to its colour channels, the alpha channel
// unchanged: what TSampleRaster::Mapped gives, made from the picture's samples in memory and written
// back into a picture of our own, as the loop's result is.
formats::TSampleRaster MappedByLibvips(const formats::TSampleRaster& image, const TLevelMap& map) {
  using vips::VImage;
  const auto table = [&](int c) {
    return VImage::new_from_memory(const_cast<std::uint8_t*>(map.channel[c].data()), 256, 256, 1, 1, VIPS_FORMAT_UCHAR);
  };
  const VImage lut = table(0).bandjoin(table(1)).bandjoin(table(2));
  const std::vector<std::uint8_t>& samples = image.Samples8();
  const VImage source = VImage::new_from_memory(const_cast<std::uint8_t*>(samples.data()), samples.size(),
                                                image.Width(), image.Height(), image.Bands(), VIPS_FORMAT_UCHAR);
  VImage mapped = source.extract_band(0, VImage::option()->set("n", 3)).maplut(lut);
  if (image.HasAlpha()) mapped = mapped.bandjoin(source.extract_band(3));
  std::size_t size = 0;
  void* memory = mapped.write_to_memory(&size);
  const auto* bytes = static_cast<const std::uint8_t*>(memory);
  std::vector<std::uint8_t> out(bytes, bytes + size);
  g_free(memory);
  return formats::TSampleRaster::FromSamples(image.Width(), image.Height(), image.Bands(), std::move(out));
}

void Maplut(benchmark::State& state) {
  if (VIPS_INIT("formats_bench") != 0) throw std::runtime_error("libvips could not start");
  vips_cache_set_max(0);
  const formats::TSampleRaster image = RandomImage(static_cast<int>(state.range(0)));
  const TLevelMap map = SomeMap();
  for (auto _ : state) benchmark::DoNotOptimize(MappedByLibvips(image, map));
}

// The points of an 8-bit picture of 1 to 4 bands, as the window's detection takes them.
void LevelBounds(benchmark::State& state) {
  const formats::TSampleRaster image = RandomImage(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(image.LevelBounds());
}

BENCHMARK(OwnLoop)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Maplut)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LevelBounds)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace detint

BENCHMARK_MAIN();
