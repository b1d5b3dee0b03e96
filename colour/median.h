// The median of a few values, as the fits and the roll's pool take it.
#pragma once

#include <vector>

namespace detint {

// The middle value of values, or the mean of the two middle ones (taken in extended precision) for
// an even count. Throws std::logic_error for no values.
double Median(std::vector<double> values);

}  // namespace detint
