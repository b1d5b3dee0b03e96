// Times the two ways of applying a removal's level tables to a 6000 x 4000 RGB picture held in
// memory: our own loop over the samples (TImage::Mapped) and libvips' maplut
// (TImage::MappedByLibvips), each with and without an alpha channel.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "formats/image.h"

namespace detint {
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

formats::TImage RandomImage(int bands) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(kWidth) * kHeight * bands);
  for (std::uint8_t& s : samples) s = static_cast<std::uint8_t>(random());
  return formats::TImage::FromSamples(kWidth, kHeight, bands, std::move(samples));
}

TLevelMap SomeMap() {
  TLevelMap map;
  for (int c = 0; c < 3; ++c) {
    for (int level = 0; level < 256; ++level) map.channel[c][level] = static_cast<std::uint8_t>((level * (c + 3)) / 5);
  }
  return map;
}

void OwnLoop(benchmark::State& state) {
  const formats::TImage image = RandomImage(static_cast<int>(state.range(0)));
  const TLevelMap map = SomeMap();
  for (auto _ : state) benchmark::DoNotOptimize(image.Mapped(map));
}

void Maplut(benchmark::State& state) {
  formats::Start();
  const formats::TImage image = RandomImage(static_cast<int>(state.range(0)));
  const TLevelMap map = SomeMap();
  for (auto _ : state) benchmark::DoNotOptimize(image.MappedByLibvips(map));
}

BENCHMARK(OwnLoop)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Maplut)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace detint

BENCHMARK_MAIN();
