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
#include "colour/transfer.h"

namespace detint {

// What an estimate's table depends on besides the run's command and display: the points, and the
// light of the picture (a picture's own profile curves differ from one picture to the next).
struct TTable16Key {
  TPoints points;
  TTransferModel model;
  TProfileCurves curves;  // the profile's under tmProfile

  bool operator==(const TTable16Key& other) const {
    return points == other.points && model == other.model && (model != tmProfile || curves == other.curves);
  }
};

// One run's cache: every table in it comes from the same command and display.
class TTable16Cache {
 public:
  // The table of the estimate made for key: the one kept when it was made for the same key, else
  // build()'s, which is kept in its place. Pictures corrected at once may each build the same
  // table; they never wait for one another.
  std::shared_ptr<const TSampleTable16> Get(const TTable16Key& key, const std::function<TSampleTable16()>& build);

 private:
  std::mutex lock_;
  std::optional<TTable16Key> key_;
  std::shared_ptr<const TSampleTable16> table_;
};

}  // namespace detint
