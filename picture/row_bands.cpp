// Splits the rows of a large picture between the processors.
#include "picture/row_bands.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace detint {

namespace {

constexpr unsigned kMaxBands = 16;

unsigned BandCount(int rows, std::size_t pixelsPerRow) {
  if (rows <= 1 || static_cast<std::size_t>(rows) * pixelsPerRow < kBandPixels) return 1;
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  return std::min({processors, kMaxBands, static_cast<unsigned>(rows)});
}

}  // namespace

void ForRowBands(int rows, std::size_t pixelsPerRow, const std::function<void(int, int)>& work) {
  const unsigned bands = BandCount(rows, pixelsPerRow);
  if (bands == 1) {
    if (rows > 0) work(0, rows);
    return;
  }
  std::vector<std::exception_ptr> errors(bands);
  const auto run = [&](unsigned band) {
    try {
      work(static_cast<int>(std::int64_t{rows} * band / bands),
           static_cast<int>(std::int64_t{rows} * (band + 1) / bands));
    } catch (...) {
      errors[band] = std::current_exception();
    }
  };
  // Bands 1 .. started run on threads of their own; this thread runs band 0, and the rest where
  // the system would not start another thread.
  std::vector<std::thread> threads;
  threads.reserve(bands - 1);
  unsigned started = 0;
  for (unsigned band = 1; band < bands; ++band) {
    try {
      threads.emplace_back(run, band);
    } catch (const std::system_error&) {
      break;
    }
    started = band;
  }
  run(0);
  for (unsigned band = started + 1; band < bands; ++band) run(band);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

}  // namespace detint
