// Times the removals (per-pixel reference against level tables), the detection and a plain copy.
// With --portable the level tables are applied by the loops that need no processor-specific
// instructions, as on processors without the wider byte lookups.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "colour/colour.h"
#include "colour/table_rows.h"
#include "memory_raster.h"

namespace detint {
namespace {

constexpr TDisplayParams kDisplay{2.02334, 2.126775, 1.970057, 61.3, 147.26, 11.52};
constexpr std::pair<int, int> kSizes[] = {{1152, 768}, {6000, 4000}};

// One noisy 24-bit picture per size, made once: every level of every channel occurs.
const test::TMemoryRaster& Picture(int size) {
  static std::map<int, std::unique_ptr<test::TMemoryRaster>> pictures;
  auto& p = pictures[size];
  if (!p) {
    p = std::make_unique<test::TMemoryRaster>(kSizes[size].first, kSizes[size].second);
    std::mt19937 random(size + 1);
    for (auto& byte : p->Bytes()) byte = static_cast<std::uint8_t>(random());
  }
  return *p;
}

test::TMemoryRaster& Destination(int size) {
  static std::map<int, std::unique_ptr<test::TMemoryRaster>> pictures;
  auto& p = pictures[size];
  if (!p) {
    p = std::make_unique<test::TMemoryRaster>(kSizes[size].first, kSizes[size].second);
    std::memset(p->Bytes().data(), 1, p->Bytes().size());  // touch every page before timing
  }
  return *p;
}

void Label(benchmark::State& state, int size) {
  state.SetLabel(std::to_string(kSizes[size].first) + "x" + std::to_string(kSizes[size].second));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Picture(size).Bytes().size()));
}

TTransferModel ModelOf(benchmark::State& state) { return state.range(1) == 0 ? tmMeasuredGamma : tmSRGB; }

const TPoints kPoints{230, 220, 200, 60, 50, 40};
const TPoints kPoints16{230 * 257, 220 * 257, 200 * 257, 60 * 257, 50 * 257, 40 * 257};
const TPoints kWhite16{230 * 257, 200 * 257, 120 * 257};

template <bool Literal>
void Additive(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const TTransferModel model = ModelOf(state);
  const TAdditiveEstimate e = EstimateAdditive(kPoints, model, kDisplay);
  const test::TMemoryRaster& src = Picture(size);
  test::TMemoryRaster& dest = Destination(size);
  for (auto _ : state) {
    if (Literal) {
      RemoveAdditiveLiteral(src, dest, e, model, kDisplay);
    } else {
      RemoveAdditive(src, dest, e, model, kDisplay);
    }
    benchmark::ClobberMemory();
  }
  Label(state, size);
}

template <bool Literal>
void Multiplicative(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const TTransferModel model = ModelOf(state);
  const TMultiplicativeEstimate e = EstimateMultiplicative({230, 200, 120}, model, kDisplay);
  const test::TMemoryRaster& src = Picture(size);
  test::TMemoryRaster& dest = Destination(size);
  for (auto _ : state) {
    if (Literal) {
      RemoveMultiplicativeLiteral(src, dest, e, model, kDisplay);
    } else {
      RemoveMultiplicative(src, dest, e, model, kDisplay);
    }
    benchmark::ClobberMemory();
  }
  Label(state, size);
}

void Detect(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const test::TMemoryRaster& src = Picture(size);
  for (auto _ : state) benchmark::DoNotOptimize(DetectPoints(src));
  Label(state, size);
}

// The floor: copying the same pixel buffer into an already allocated one.
void Copy(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const test::TMemoryRaster& src = Picture(size);
  test::TMemoryRaster& dest = Destination(size);
  for (auto _ : state) {
    std::memcpy(dest.Bytes().data(), src.Bytes().data(), src.Bytes().size());
    benchmark::ClobberMemory();
  }
  Label(state, size);
}

// Building the 65536-entry tables of all three channels for one estimate on 16-bit samples.
// Arguments: removal (0: additive, 1: multiplicative), model (0: measured gamma, 1: sRGB).
void BuildTables16(benchmark::State& state) {
  const TTransferModel model = ModelOf(state);
  if (state.range(0) == 0) {
    const TAdditiveEstimate e = EstimateAdditive(kPoints16, model, kDisplay, kScale16);
    for (auto _ : state) benchmark::DoNotOptimize(BuildAdditiveTable16(e, model, kDisplay));
  } else {
    const TMultiplicativeEstimate e = EstimateMultiplicative(kWhite16, model, kDisplay, kScale16);
    for (auto _ : state) benchmark::DoNotOptimize(BuildMultiplicativeTable16(e, model, kDisplay));
  }
  state.SetLabel(state.range(0) == 0 ? "additive" : "multiplicative");
}

// RGB rows of 16-bit samples of the large picture's pixel count, made once. Kind 0: noise, every
// sample drawn at random, so that nearly every lookup misses the first-level cache (the worst
// case); kind 1: smooth, a diagonal ramp per channel with a little noise, as a photograph's
// neighbouring pixels are.
const std::vector<std::uint16_t>& Samples16(int kind) {
  static std::map<int, std::vector<std::uint16_t>> pictures;
  std::vector<std::uint16_t>& p = pictures[kind];
  if (p.empty()) {
    const int w = kSizes[1].first, h = kSizes[1].second;
    p.resize(static_cast<std::size_t>(w) * h * 3);
    std::mt19937 random(7);
    std::size_t k = 0;
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        for (int c = 0; c < 3; ++c, ++k) {
          const unsigned ramp = static_cast<unsigned>(i * 6 + j * 5 + c * 3000) + random() % 256;
          p[k] = static_cast<std::uint16_t>(kind == 0 ? random() : ramp);
        }
      }
    }
  }
  return p;
}

std::vector<std::uint16_t>& Destination16() {
  static std::vector<std::uint16_t> dest(Samples16(0).size(), 1);  // every page touched before timing
  return dest;
}

void Label16(benchmark::State& state, int kind) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Samples16(kind).size() * sizeof(std::uint16_t)));
  state.SetLabel(kind == 0 ? "6000x4000 RGB noise" : "6000x4000 RGB smooth");
}

// The white and black points of the same 16-bit samples, as detection without --clip takes them.
void Detect16(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::vector<std::uint16_t>& src = Samples16(kind);
  for (auto _ : state) benchmark::DoNotOptimize(ClippedSamplePoints16(src.data(), src.size() / 3, 3, 3, 0));
  Label16(state, kind);
}

// Applying a 16-bit table to RGB rows of the large picture's pixel count.
// Arguments: samples (0: noise, 1: smooth), model (0: measured gamma, 1: sRGB).
void ApplyRows16(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const TTransferModel model = ModelOf(state);
  const TSampleTable16 table =
      BuildAdditiveTable16(EstimateAdditive(kPoints16, model, kDisplay, kScale16), model, kDisplay);
  const std::vector<std::uint16_t>& src = Samples16(kind);
  std::vector<std::uint16_t>& dest = Destination16();
  for (auto _ : state) {
    ApplySampleTable16(table, src.data(), dest.data(), src.size() / 3, 3);
    benchmark::ClobberMemory();
  }
  Label16(state, kind);
}

// Applying an 8-bit table to the rows of the picture, its bytes read as red-first RGB pixels.
// Arguments: size (0: 1152 x 768, 1: 6000 x 4000), model (0: measured gamma, 1: sRGB).
void ApplyRows(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const TTransferModel model = ModelOf(state);
  const TLevelTable table = BuildAdditiveTable(EstimateAdditive(kPoints, model, kDisplay), model, kDisplay);
  const std::vector<std::uint8_t>& src = Picture(size).Bytes();
  std::vector<std::uint8_t>& dest = Destination(size).Bytes();
  for (auto _ : state) {
    ApplyLevelTable(table, src.data(), dest.data(), src.size() / 3, 3);
    benchmark::ClobberMemory();
  }
  Label(state, size);
}

// The floor of ApplyRows16: copying the same 16-bit samples into an already allocated buffer.
void Copy16(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::vector<std::uint16_t>& src = Samples16(kind);
  std::vector<std::uint16_t>& dest = Destination16();
  for (auto _ : state) {
    std::memcpy(dest.data(), src.data(), src.size() * sizeof(std::uint16_t));
    benchmark::ClobberMemory();
  }
  Label16(state, kind);
}

// Arguments: size (0: 1152 x 768, 1: 6000 x 4000), model (0: measured gamma, 1: sRGB).
void Removals(benchmark::internal::Benchmark* b) { b->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond); }

BENCHMARK(BuildTables16)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyRows)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyRows16)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(Copy16)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(Copy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Detect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Detect16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Additive<false>)->Name("RemoveAdditive")->Apply(Removals);
BENCHMARK(Multiplicative<false>)->Name("RemoveMultiplicative")->Apply(Removals);
// The per-pixel reference is slow: few iterations on the large picture.
BENCHMARK(Additive<true>)->Name("RemoveAdditiveLiteral")->ArgsProduct({{0}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(Additive<true>)
    ->Name("RemoveAdditiveLiteral")
    ->ArgsProduct({{1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Multiplicative<true>)
    ->Name("RemoveMultiplicativeLiteral")
    ->ArgsProduct({{0}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Multiplicative<true>)
    ->Name("RemoveMultiplicativeLiteral")
    ->ArgsProduct({{1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace detint

int main(int argc, char** argv) {
  std::vector<char*> args;
  bool portable = false;
  for (int k = 0; k < argc; ++k) {
    if (std::strcmp(argv[k], "--portable") == 0) {
      portable = true;
    } else {
      args.push_back(argv[k]);
    }
  }
  detint::ForcePortableKernels(portable);
  benchmark::AddCustomContext("row kernels", portable ? "portable (--portable)" : "fastest available");
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
