// The mean of a rectangle without its clipped and outlying pixels.
#include "removal/robust_mean.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace detint::removal {

namespace {

// The lower median of values (reordered).
int Median(std::vector<int>& values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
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
  std::vector<int> values(n);
  for (int c = 0; c < 3; ++c) {
    for (std::size_t p = 0; p < n; ++p) values[p] = unclipped[3 * p + static_cast<std::size_t>(c)];
    median[c] = Median(values);
    for (int& v : values) v = std::abs(v - median[c]);
    const double deviation = 1.4826 * Median(values);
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

TRobustMean RobustMean(const formats::TPicture& picture, const TPixelRect& rect) {
  return RobustMean(TColourRows(picture), rect);
}

}  // namespace detint::removal
