// The last 16-bit table built in a run, for the next picture with the same points and light.
#include "cli/table_cache.h"

namespace detint {

std::shared_ptr<const TSampleTable16> TTable16Cache::Get(const TTable16Key& key,
                                                         const std::function<TSampleTable16()>& build) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (key_ == key) return table_;
  }
  auto table = std::make_shared<const TSampleTable16>(build());
  std::lock_guard<std::mutex> hold(lock_);
  key_ = key;
  table_ = table;
  return table;
}

}  // namespace detint
