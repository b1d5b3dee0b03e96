// The last 16-bit table built in a run, for the next picture with the same points.
#include "cli/table_cache.h"

namespace detint {

std::shared_ptr<const TSampleTable16> TTable16Cache::Get(const TPoints& points,
                                                         const std::function<TSampleTable16()>& build) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (points_ == points) return table_;
  }
  auto table = std::make_shared<const TSampleTable16>(build());
  std::lock_guard<std::mutex> hold(lock_);
  points_ = points;
  table_ = table;
  return table;
}

}  // namespace detint
