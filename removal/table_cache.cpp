// The last 16-bit table built, for the next removal with the same points and light.
#include "removal/table_cache.h"

#include <bit>

namespace detint::removal {

// The doubles are kept as bit patterns, so only identical parameters match: 0.0 and -0.0 count as
// different.
TTableKey::TTableKey(TRemovalKind kind, const TPoints& points, TTransferModel model, const TDisplayParams& params)
    : kind(kind),
      points(points),
      model(model),
      display{std::bit_cast<std::uint64_t>(params.gammaR), std::bit_cast<std::uint64_t>(params.gammaG),
              std::bit_cast<std::uint64_t>(params.gammaB), std::bit_cast<std::uint64_t>(params.maxR),
              std::bit_cast<std::uint64_t>(params.maxG),   std::bit_cast<std::uint64_t>(params.maxB)},
      curves(params.curves) {}

bool TTableKey::operator==(const TTableKey& other) const {
  // Curves are compared under tmProfile only, so under another model a difference in them does not
  // cause a rebuild.
  return kind == other.kind && points == other.points && light == other.light && model == other.model &&
         display == other.display && (model != tmProfile || curves == other.curves);
}

std::shared_ptr<const TSampleTable16> TTableCache16::Get(const TTableKey& key,
                                                         const std::function<TSampleTable16()>& build) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (key_ == key) return table_;
    // The old table is let go before the new one is built; callers that still hold it keep it
    // alive.
    key_.reset();
    table_.reset();
  }
  // Built without the lock, so two threads missing together may both build; each returns its own
  // table and the later store stays.
  auto table = std::make_shared<const TSampleTable16>(build());
  std::lock_guard<std::mutex> hold(lock_);
  key_ = key;
  table_ = table;
  return table;
}

}  // namespace detint::removal
