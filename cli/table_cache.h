// The 16-bit tables of the estimates made in one run of detint-cli, kept by the points they were
// made from. With typed points or a preset every picture of a batch has the same estimate, and its
// table (three channels of 65536 samples in checked extended arithmetic, the largest part of the
// work on a 16-bit picture after reading and writing it) is built once.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "colour/level_table.h"
#include "colour/raster.h"

namespace detint {

// One run's cache: every table in it comes from the same command, transfer model and display.
class TTable16Cache {
 public:
  // The table of the estimate made from points: the one kept when it was made from the same
  // points, else build()'s, which is kept in its place. Pictures corrected at once may each build
  // the same table; they never wait for one another.
  std::shared_ptr<const TSampleTable16> Get(const TPoints& points, const std::function<TSampleTable16()>& build);

 private:
  std::mutex lock_;
  std::optional<TPoints> points_;
  std::shared_ptr<const TSampleTable16> table_;
};

}  // namespace detint
