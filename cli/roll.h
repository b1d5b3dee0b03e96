// A roll of detint-cli: every picture estimated first, the estimates pooled into one, and each
// picture then corrected with the pool (or, when flagged as unlike the roll, as --roll-flagged says).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/outcome.h"
#include "cli/settings.h"
#include "removal/roll_pool.h"

namespace detint::cli {

// What flagged pictures get: the pool's estimate, their own, or nothing.
enum class TRollFlagged { Pool, Own, Skip };

TRollFlagged ParseRollFlagged(const std::optional<std::string>& text);

class TRoll {
 public:
  // The first pass: estimates the picture of every outcome (input and output filled in) as
  // settings say, up to jobs at once, then pools the estimates and flags the pictures unlike them.
  TRoll(const TSettings& settings, TRollFlagged flagged, const std::vector<TOutcome>& outcomes, std::size_t jobs);
  // A roll of the one picture of outcome within a roll pooled elsewhere: its first pass here, and
  // the pool, its distance from it and its flag as the pooling of the whole roll found them.
  TRoll(const TSettings& settings, TRollFlagged flagged, const TOutcome& outcome, const removal::TRollCast& pool,
        double distance, bool isFlagged);

  // What the first pass found for picture k.
  const TOutcome& First(std::size_t k) const { return entries_[k].first; }
  // The pool in picture k's light, as its second pass uses it: 16-bit points, the estimate's
  // transparency and colour; none where the pool gives no estimate in that light.
  struct TPoolInLight {
    TLevels white{}, black{};
    std::int64_t transparency = 0;
    TLevels colour{};
  };
  std::optional<TPoolInLight> PoolInLight(std::size_t k) const;

  // The second pass for picture k: corrected with the pool or its own estimate, or left as the
  // first pass found it (failed, or skipped as flagged).
  void Attempt(std::size_t k, TOutcome& outcome, std::ostream& out) const;

  // Picture k's own estimate, distance and flag, as lines of text and as JSON fields.
  void PrintText(std::size_t k, std::ostream& out) const;
  std::string JsonFields(std::size_t k) const;
  // The pooled points and estimate, after every picture.
  void PrintSummaryText(std::ostream& out) const;
  void PrintSummaryJson(std::ostream& out) const;
  // Warnings about the roll as a whole: no picture estimated, every picture flagged.
  std::vector<std::string> Warnings() const;
  // The same for a roll pooled elsewhere: whether any picture was estimated, whether every one
  // estimated was flagged.
  static std::vector<std::string> Warnings(bool pooled, bool allFlagged);

  // The pooled points, as an outcome whose points --save-preset saves; none when no picture was estimated.
  std::optional<TOutcome> PooledOutcome() const;

 private:
  struct TEntry {
    TOutcome first;  // the first pass
    bool estimated = false;
    removal::TRollCast own{};
    removal::TRollFigures figures{};
    TSettings pooled;         // the second pass with the pool's points in this picture's light
    bool pooledMade = false;  // false where the pool's points give no estimate in its light
    std::int64_t pooledTransparency = 0;
    TLevels pooledColour{};
    double distance = 0;
    bool flagged = false;
  };
  // The pool's points are 16-bit samples, for 8-bit pictures too: a median between two levels
  // moves a transparency by up to a point.
  static constexpr int kPoolDepth = 16;
  // What the entry is corrected with: "pool", "own" or "skip".
  const char* CorrectedWith(const TEntry& e) const;
  // The pool's points in picture k's light, and its estimate there.
  void SettlePool(std::size_t k);
  // The settings of the first pass, and the first pass of one picture into its entry.
  static TSettings FirstPassSettings(const TSettings& settings);
  static void FirstPass(const TSettings& first, const TOutcome& outcome, TEntry& e);

  const TSettings& settings_;
  TRollFlagged flagged_;
  std::vector<TEntry> entries_;
  std::optional<removal::TRollCast> pool_;
  std::optional<std::size_t> reference_;  // the first picture estimated: the pool is shown in its light
  removal::TRollFigures spread_{};
};

}  // namespace detint::cli
