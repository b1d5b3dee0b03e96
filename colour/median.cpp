// The median of a few values.
#include "colour/median.h"

#include <algorithm>
#include <stdexcept>

namespace detint {

// Sorts its own copy, so the caller's order is kept; 10, 1, 4, 2 gives (2 + 4) / 2 = 3.
double Median(std::vector<double> values) {
  if (values.empty()) throw std::logic_error("the median of nothing");
  const std::size_t n = values.size();
  std::sort(values.begin(), values.end());
  if (n % 2 == 1) return values[n / 2];
  return static_cast<double>((static_cast<long double>(values[n / 2 - 1]) + values[n / 2]) / 2);
}

}  // namespace detint
