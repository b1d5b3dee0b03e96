// The cost of a picture's own profile: reading its tone curves, and building the removal's 8- and
// 16-bit tables in its light, against the same tables under the sRGB curve.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "colour/additive.h"
#include "colour/tone_curve.h"
#include "colour/transfer.h"
#include "icc/profile_curves.h"

namespace detint {
namespace {

// Parametric curves (Adobe RGB, ECI RGB v2's L*) and a table of 4096 entries (Rec. 709).
const char* const kProfiles[] = {"colord/AdobeRGB1998.icc", "colord/ECI-RGBv2.icc", "colord/Rec709.icc"};

std::vector<std::uint8_t> Bytes(int profile) {
  std::ifstream in(std::string(DETINT_ICC_DIR) + "/" + kProfiles[profile], std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ReadProfile(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = Bytes(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(icc::ReadProfileCurves(bytes.data(), bytes.size(), false));
  state.SetLabel(kProfiles[state.range(0)]);
}

// Argument: the profile, or -1 for the sRGB curve; the second: 8 or 16 bits.
void BuildTables(benchmark::State& state) {
  TTransferModel model = tmSRGB;
  TDisplayParams params;
  if (state.range(0) >= 0) {
    const std::vector<std::uint8_t> bytes = Bytes(static_cast<int>(state.range(0)));
    params.curves = *icc::ReadProfileCurves(bytes.data(), bytes.size(), false).curves;
    model = tmProfile;
    state.SetLabel(kProfiles[state.range(0)]);
  } else {
    state.SetLabel("sRGB curve");
  }
  const bool deep = state.range(1) == 16;
  const TPoints points = deep ? TPoints{60000, 56000, 50000, 9000, 7000, 4000} : TPoints{235, 220, 200, 40, 30, 20};
  const TAdditiveEstimate e = EstimateAdditive(points, model, params, deep ? kScale16 : kScale8);
  for (auto _ : state) {
    if (deep)
      benchmark::DoNotOptimize(BuildAdditiveTable16(e, model, params));
    else
      benchmark::DoNotOptimize(BuildAdditiveTable(e, model, params));
  }
}

BENCHMARK(ReadProfile)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildTables)->ArgsProduct({{-1, 0, 1, 2}, {8, 16}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace detint

BENCHMARK_MAIN();
