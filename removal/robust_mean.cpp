// The mean of a rectangle without its clipped and outlying pixels, and a patch's mean channel by channel.
#include "removal/robust_mean.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace detint::removal {

namespace {

// The lower median of values (reordered).
int Median(std::vector<int>& values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The lower median of the values and the lower median of their distances from it (values reused).
std::array<int, 2> MedianAndDeviation(std::vector<int>& values) {
  const int median = Median(values);
  for (int& v : values) v = std::abs(v - median);
  return {median, Median(values)};
}

// The lower median of n values counted by value: the value at (n - 1) / 2 in ascending order.
int CountedMedian(const std::vector<std::uint64_t>& counts, std::size_t n) {
  const std::uint64_t index = (n - 1) / 2;
  std::uint64_t below = 0;
  for (std::size_t v = 0; v < counts.size(); ++v) {
    below += counts[v];
    if (below > index) return static_cast<int>(v);
  }
  return static_cast<int>(counts.size()) - 1;
}

// How many of the first n pixels hold each value 0..full in channel c.
std::vector<std::uint64_t> ValueCounts(const std::vector<std::uint16_t>& pixels, std::size_t n, int c, int full) {
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(full) + 1);
  for (std::size_t p = 0; p < n; ++p) ++counts[pixels[3 * p + static_cast<std::size_t>(c)]];
  return counts;
}

// The median and the median absolute deviation from it of n values, from their counts: the same as
// Median of the values and of their distances, in one pass over the pixels and two over the scale,
// where a rectangle holds many pixels for its scale.
std::array<int, 2> MedianAndDeviationOfCounts(const std::vector<std::uint64_t>& counts, std::size_t n, int full) {
  const int median = CountedMedian(counts, n);
  std::vector<std::uint64_t> distances(counts.size());
  for (int d = 0; d <= full; ++d) {
    if (median - d >= 0) distances[static_cast<std::size_t>(d)] += counts[static_cast<std::size_t>(median - d)];
    if (d > 0 && median + d <= full)
      distances[static_cast<std::size_t>(d)] += counts[static_cast<std::size_t>(median + d)];
  }
  return {median, CountedMedian(distances, n)};
}

std::array<int, 2> CountedMedianAndDeviation(const std::vector<std::uint16_t>& unclipped, std::size_t n, int c,
                                             int full) {
  return MedianAndDeviationOfCounts(ValueCounts(unclipped, n, c, full), n, full);
}

}  // namespace

TRobustMean RobustMean(const TColourRows& rows, const TPixelRect& rect) {
  TRobustMean result;
  const std::size_t total = static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height);
  if (rect.Empty()) return result;
  const int full = rows.MaxLevel();
  std::vector<std::uint16_t> row(static_cast<std::size_t>(rect.width) * 3);
  std::vector<std::uint16_t> unclipped;
  unclipped.reserve(total * 3);
  for (int j = rect.top; j < rect.top + rect.height; ++j) {
    rows.Read(j, rect.left, rect.width, row.data());
    for (std::size_t p = 0; p < row.size(); p += 3) {
      const bool clipped = row[p] == 0 || row[p + 1] == 0 || row[p + 2] == 0 || row[p] == full || row[p + 1] == full ||
                           row[p + 2] == full;
      if (!clipped)
        unclipped.insert(unclipped.end(), row.begin() + static_cast<std::ptrdiff_t>(p),
                         row.begin() + static_cast<std::ptrdiff_t>(p + 3));
    }
  }
  const std::size_t n = unclipped.size() / 3;
  if (n == 0) {
    result.leftOut = 1;
    return result;
  }
  std::array<int, 3> median{};
  std::array<double, 3> bound{};
  // Counting beats selecting once the pixels outnumber a quarter of the scale's values.
  const bool counted = n * 4 > static_cast<std::size_t>(full) + 1;
  std::vector<int> values(counted ? 0 : n);
  for (int c = 0; c < 3; ++c) {
    int spread = 0;
    if (counted) {
      const std::array<int, 2> m = CountedMedianAndDeviation(unclipped, n, c, full);
      median[c] = m[0];
      spread = m[1];
    } else {
      for (std::size_t p = 0; p < n; ++p) values[p] = unclipped[3 * p + static_cast<std::size_t>(c)];
      const std::array<int, 2> m = MedianAndDeviation(values);
      median[c] = m[0];
      spread = m[1];
    }
    const double deviation = 1.4826 * spread;
    bound[c] = std::max(3.5 * deviation, full / 100.0);
  }
  std::array<std::uint64_t, 3> sum{};
  std::array<std::uint64_t, 3> all{};
  std::uint64_t kept = 0;
  for (std::size_t p = 0; p < n; ++p) {
    const std::uint16_t* s = &unclipped[3 * p];
    bool inside = true;
    for (int c = 0; c < 3; ++c) {
      all[c] += s[c];
      inside = inside && std::abs(s[c] - median[c]) <= bound[c];
    }
    if (!inside) continue;
    ++kept;
    for (int c = 0; c < 3; ++c) sum[c] += s[c];
  }
  if (kept == 0) {
    sum = all;
    kept = n;
  }
  for (int c = 0; c < 3; ++c) result.mean[c] = static_cast<long double>(sum[c]) / static_cast<long double>(kept);
  result.kept = kept;
  result.leftOut = static_cast<double>(total - kept) / static_cast<double>(total);
  return result;
}

TPatchMean PatchMean(const TColourRows& rows, const TPixelRect& rect) {
  TPatchMean result;
  if (rect.Empty()) return result;
  const int full = rows.MaxLevel();
  const std::size_t total = static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height);
  const std::size_t width = static_cast<std::size_t>(rect.width) * 3;
  std::vector<std::uint16_t> pixels(total * 3);
  for (int j = 0; j < rect.height; ++j)
    rows.Read(rect.top + j, rect.left, rect.width, pixels.data() + static_cast<std::size_t>(j) * width);
  // Counting beats selecting once the pixels outnumber a quarter of the scale's values; the counts
  // then give the clipped values too.
  const bool counted = total * 4 > static_cast<std::size_t>(full) + 1;
  std::array<std::vector<std::uint64_t>, 3> counts;
  for (int c = 0; c < 3; ++c) {
    std::size_t clips = 0;
    if (counted) {
      counts[c] = ValueCounts(pixels, total, c, full);
      clips = counts[c][0] + counts[c][static_cast<std::size_t>(full)];
    } else {
      for (std::size_t p = 0; p < total; ++p) {
        const std::uint16_t v = pixels[3 * p + static_cast<std::size_t>(c)];
        clips += v == 0 || v == full;
      }
    }
    result.clipped[c] = static_cast<double>(clips) > kClippedAcross * static_cast<double>(total);
  }

  // The medians and deviations over every pixel: clipped values, fewer than half, leave them in
  // place. A channel clipped across bounds nothing.
  std::array<int, 3> median{};
  const double everything = full;
  std::array<double, 3> bound{everything, everything, everything};
  std::vector<int> values(counted ? 0 : total);
  for (int c = 0; c < 3; ++c) {
    if (result.clipped[c]) continue;
    int spread = 0;
    if (counted) {
      const std::array<int, 2> m = MedianAndDeviationOfCounts(counts[c], total, full);
      median[c] = m[0];
      spread = m[1];
    } else {
      for (std::size_t p = 0; p < total; ++p) values[p] = pixels[3 * p + static_cast<std::size_t>(c)];
      const std::array<int, 2> m = MedianAndDeviation(values);
      median[c] = m[0];
      spread = m[1];
    }
    bound[c] = std::max(3.5 * 1.4826 * spread, full / 100.0);
  }

  // A pixel beyond a measured channel's bound (dust, a hot pixel, an edge) is left out of every
  // channel; a clipped value within the bound is the channel's noise cut off by the clip, and is
  // left out of that channel's mean only.
  std::array<std::uint64_t, 3> all{}, zeros{}, fulls{};
  std::uint64_t kept = 0;
  const auto add = [&](bool testBounds) {
    for (std::size_t p = 0; p < total; ++p) {
      const std::uint16_t* s = &pixels[3 * p];
      bool inside = true;
      for (int c = 0; c < 3 && testBounds; ++c) inside = inside && std::abs(s[c] - median[c]) <= bound[c];
      if (!inside) continue;
      ++kept;
      for (int c = 0; c < 3; ++c) {
        all[c] += s[c];
        zeros[c] += s[c] == 0;
        fulls[c] += s[c] == full;
      }
    }
  };
  add(true);
  if (kept == 0) add(false);  // no pixel within every bound: all of them
  for (int c = 0; c < 3; ++c) {
    const std::uint64_t unclipped = kept - zeros[c] - fulls[c];
    if (!result.clipped[c] && unclipped > 0)
      result.mean[c] = static_cast<long double>(all[c] - fulls[c] * static_cast<std::uint64_t>(full)) /
                       static_cast<long double>(unclipped);
    else
      result.mean[c] = static_cast<long double>(all[c]) / static_cast<long double>(kept);
  }
  result.kept = kept;
  result.leftOut = static_cast<double>(total - kept) / static_cast<double>(total);
  return result;
}

TRobustMean RobustMean(const formats::TPicture& picture, const TPixelRect& rect) {
  return RobustMean(TColourRows(picture), rect);
}

TPatchMean PatchMean(const formats::TPicture& picture, const TPixelRect& rect) {
  return PatchMean(TColourRows(picture), rect);
}

}  // namespace detint::removal
