// The robust mean of a large rectangle, whose medians come from the counts of its values, against
// the rule worked out by sorting: the same pixels kept and the same mean, at 8 and 16 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "removal/robust_mean.h"

namespace detint::removal {
namespace {

// The lower median, by sorting.
int SortedMedian(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) / 2];
}

TEST(RobustMean, CountedMediansKeepWhatSortedMediansKeep) {
  struct Case {
    const char* name;
    int depth, width, height;
    double sigma;  // noise, in samples
  };
  const Case cases[] = {
      {"8 bits, few pixels (selected)", 8, 7, 9, 1.5},       {"8 bits, many pixels (counted)", 8, 60, 50, 1.5},
      {"8 bits, flat and counted", 8, 40, 40, 0.2},          {"16 bits, few pixels (selected)", 16, 30, 30, 300},
      {"16 bits, many pixels (counted)", 16, 150, 120, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int full = c.depth == 16 ? 65535 : 255;
    std::mt19937 random(9);
    std::normal_distribution<double> noise(0, c.sigma);
    std::uniform_int_distribution<int> any(0, full);
    std::uniform_real_distribution<double> share(0, 1);
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(c.width) * c.height * 3);
    const double centre[3] = {0.7 * full, 0.45 * full, 0.2 * full};
    for (std::size_t p = 0; p < samples.size() / 3; ++p) {
      const bool stray = share(random) < 0.05;  // dust, hot pixels, clipped ones
      for (int k = 0; k < 3; ++k) {
        const double v = stray ? any(random) : std::round(centre[k] + noise(random));
        samples[3 * p + k] = static_cast<std::uint16_t>(std::clamp(v, 0.0, static_cast<double>(full)));
      }
    }
    const formats::TPicture picture =
        c.depth == 16 ? formats::TPicture(formats::TSampleRaster::FromSamples16(c.width, c.height, 3, samples))
                      : formats::TPicture(formats::TSampleRaster::FromSamples(
                            c.width, c.height, 3, std::vector<std::uint8_t>(samples.begin(), samples.end())));
    const TRobustMean m = RobustMean(picture, {0, 0, c.width, c.height});

    // The rule by hand: unclipped pixels, each channel within max(3.5 x 1.4826 x MAD, 1 % of
    // full scale) of its median.
    std::vector<std::array<int, 3>> unclipped;
    for (std::size_t p = 0; p < samples.size() / 3; ++p) {
      const std::array<int, 3> s{samples[3 * p], samples[3 * p + 1], samples[3 * p + 2]};
      if (std::none_of(s.begin(), s.end(), [&](int v) { return v == 0 || v == full; })) unclipped.push_back(s);
    }
    std::array<int, 3> median{};
    std::array<double, 3> bound{};
    for (int k = 0; k < 3; ++k) {
      std::vector<int> v;
      for (const auto& s : unclipped) v.push_back(s[k]);
      median[k] = SortedMedian(v);
      for (int& x : v) x = std::abs(x - median[k]);
      bound[k] = std::max(3.5 * 1.4826 * SortedMedian(v), full / 100.0);
    }
    std::uint64_t kept = 0;
    std::array<std::uint64_t, 3> sum{};
    for (const auto& s : unclipped) {
      bool inside = true;
      for (int k = 0; k < 3; ++k) inside = inside && std::abs(s[k] - median[k]) <= bound[k];
      if (!inside) continue;
      ++kept;
      for (int k = 0; k < 3; ++k) sum[k] += static_cast<std::uint64_t>(s[k]);
    }
    EXPECT_GT(kept, unclipped.size() * 9 / 10);
    EXPECT_EQ(m.kept, kept);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.mean[k], static_cast<long double>(sum[k]) / static_cast<long double>(kept));
  }
}

}  // namespace
}  // namespace detint::removal
