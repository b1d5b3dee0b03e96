// Splits the rows of a large picture between the processors.
#pragma once

#include <cstddef>
#include <functional>

namespace detint {

// Pictures from this many pixels have their rows shared out; below it a thread costs more than it saves.
inline constexpr std::size_t kBandPixels = std::size_t{1} << 20;

// Runs work(first, last) over bands of rows [first, last) that together cover 0 .. rows - 1 once.
// When rows * pixelsPerRow reaches kBandPixels, the bands run at once, one for each processor
// (this thread takes the first); otherwise this thread runs one band of every row. Bands do not
// overlap, so each may write its own rows without a lock. An exception from a band is rethrown
// here once every band has ended.
void ForRowBands(int rows, std::size_t pixelsPerRow, const std::function<void(int first, int last)>& work);

}  // namespace detint
