// Times the fit of a ColorChecker's 24 patches on a 6000 x 4000 picture, as detint-cli makes it once
// the picture is read: the patches' robust means, both models fitted, and the estimate of one. The
// chart covers the picture (cells of 1000 x 1000 pixels, each patch the middle 500 x 500), or lies
// in a corner of it (cells of 100 x 100).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cli/fit.h"
#include "cli/options.h"
#include "cli/settings.h"

namespace detint {
namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr const char* kColorChecker = "/usr/share/color/argyll/ref/ColorChecker.cie";

const formats::TPicture& Picture() {
  static const formats::TPicture picture = [] {
    std::mt19937 random(1);
    std::vector<std::uint8_t> samples(std::size_t{kWidth} * kHeight * 3);
    std::normal_distribution<double> noise(0, 1);
    for (std::size_t k = 0; k < samples.size(); ++k)
      samples[k] = static_cast<std::uint8_t>(std::clamp(120 + (k % 3) * 20 + noise(random), 1.0, 254.0));
    return formats::TPicture(formats::TSampleRaster::FromSamples(kWidth, kHeight, 3, std::move(samples)));
  }();
  return picture;
}

void Fit(benchmark::State& state, const char* command, const char* at) {
  const cli::TSettings settings = cli::Settle(cli::ParseArguments(
      {command, "in.png", "out.png", "--model", "srgb", "--chart", kColorChecker, "--chart-at", at}));
  const removal::TLight light = removal::DisplayLight(tmSRGB, {});
  const formats::TPicture& picture = Picture();
  for (auto _ : state) {
    cli::TOutcome outcome;
    benchmark::DoNotOptimize(cli::FitAndEstimate(settings, picture, light, outcome));
  }
}

BENCHMARK_CAPTURE(Fit, FitWholePicture, "fit", "0,0,6000,4000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fit, AdditiveWholePicture, "additive", "0,0,6000,4000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Fit, FitCorner, "fit", "0,0,600,400")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace detint

BENCHMARK_MAIN();
