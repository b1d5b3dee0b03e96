// The 16-bit table of the last estimate, kept for the next removal from the same estimate: building
// one (three channels of 65536 samples in checked extended arithmetic) takes longer than applying
// it, and a batch with typed points, a preset or a window's repeated click needs the same one again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "colour/level_table.h"
#include "colour/point_light.h"
#include "colour/raster.h"
#include "colour/transfer.h"

namespace detint::removal {

enum class TRemovalKind { Additive, Multiplicative };

// Everything a table depends on: the removal, its points on the 16-bit scale (or their light) and the
// light.
struct TTableKey {
  TRemovalKind kind;
  TPoints points;
  TTransferModel model;
  std::array<std::uint64_t, 6> display;  // the gammas and maxima, bit for bit
  TProfileCurves curves;                 // the profile's under tmProfile
  std::optional<TPointLight> light;      // the points' light, for an estimate made from it (points unused)

  TTableKey(TRemovalKind kind, const TPoints& points, TTransferModel model, const TDisplayParams& params);
  bool operator==(const TTableKey& other) const;
};

// Safe to share between pictures corrected at once: they may each build the same table, and never
// wait for one another.
class TTableCache16 {
 public:
  // The table kept for key, else build()'s, which is then kept in its place. The table kept before
  // is let go before the new one is built, so that the two are not held at once.
  std::shared_ptr<const TSampleTable16> Get(const TTableKey& key, const std::function<TSampleTable16()>& build);

 private:
  std::mutex lock_;
  std::optional<TTableKey> key_;
  std::shared_ptr<const TSampleTable16> table_;
};

}  // namespace detint::removal
