// A roll: the first pass, the pool, and the second pass of each picture.
#include "cli/roll.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/json.h"
#include "cli/process.h"
#include "cli/scales.h"
#include "cli/utf8.h"

namespace detint::cli {

namespace {

// Corrects the pictures of a roll with one cast pooled from all of them. The main constructor
// estimates every picture on several threads, pools the casts, marks the pictures unlike the rest
// and expresses the pool in the light of each picture. A second constructor does this for one
// picture, with the pool handed in. All results rest in entries_, one per picture in input order,
// and the later methods only read them: Attempt makes the second pass, the others report.
std::string Triple(const TLevels& l) {
  return std::to_string(l[0]) + ' ' + std::to_string(l[1]) + ' ' + std::to_string(l[2]);
}

std::string JsonTriple(const TLevels& l) {
  return "[" + std::to_string(l[0]) + "," + std::to_string(l[1]) + "," + std::to_string(l[2]) + "]";
}

// A figure or a distance as text: enough digits to compare, never more.
std::string Real(double value) {
  // The buffer holds 26 digits before the point, the point, four decimals and the terminator;
  // snprintf would cut a longer number instead of writing past the end.
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

// These are the words ParseRollFlagged reads, and they also go into the JSON, so the two functions
// must stay in step.
const char* FlaggedName(TRollFlagged f) {
  return f == TRollFlagged::Pool ? "pool" : f == TRollFlagged::Own ? "own" : "skip";
}

}  // namespace

// An absent option means pool. Any word other than pool and own gives Skip, as no word is rejected
// here.
TRollFlagged ParseRollFlagged(const std::optional<std::string>& text) {
  if (!text || *text == "pool") return TRollFlagged::Pool;
  return *text == "own" ? TRollFlagged::Own : TRollFlagged::Skip;
}

// The first pass goes through the one path every picture takes, so the points are exactly those
// the options give; it stops once the estimate is made.
TSettings TRoll::FirstPassSettings(const TSettings& settings) {
  TSettings first = settings;
  first.estimateOnly = true;
  return first;
}

// Writes to nothing but its own entry, which lets several threads run it at once on different
// entries.
void TRoll::FirstPass(const TSettings& first, const TOutcome& outcome, TEntry& e) {
  std::ostringstream unused;  // nothing is written in the first pass
  e.first = outcome;
  cli::Attempt(first, e.first, unused);
  // An attempt without an error may still leave no estimate, so both are tested. The cast and
  // figures of an entry mean something only when estimated is true.
  e.estimated = !e.first.error && e.first.estimate != nullptr;
  if (e.estimated) {
    e.own = removal::CastOf(*e.first.estimate);
    e.figures = removal::FiguresOf(e.own, e.first.estimate->Kind());
  }
}

// The entries are created at full size before any thread starts, so none of them moves while a
// worker is filling it.
TRoll::TRoll(const TSettings& settings, TRollFlagged flagged, const std::vector<TOutcome>& outcomes, std::size_t jobs)
    : settings_(settings), flagged_(flagged), entries_(outcomes.size()) {
  const TSettings first = FirstPassSettings(settings);
  std::mutex lock;
  std::size_t next = 0;
  const auto work = [&] {
    for (;;) {
      std::size_t k;
      {
        // The lock covers only the taking of an index. The estimate runs outside it, so a slow
        // picture does not hold up the other workers.
        std::lock_guard<std::mutex> guard(lock);
        if (next == entries_.size()) return;
        k = next++;
      }
      FirstPass(first, outcomes[k], entries_[k]);
    }
  };
  std::vector<std::thread> workers;
  // The calling thread works too, so one thread fewer is started: 4 jobs and 3 pictures give 2
  // extra threads, and 0 or 1 job gives none.
  for (std::size_t w = 1; w < std::min(jobs, entries_.size()); ++w) workers.emplace_back(work);
  work();
  // The workers use local variables of this constructor by reference and fill the entries read
  // below, so all must finish first.
  for (std::thread& t : workers) t.join();

  // The reference is the first estimated picture in input order, not the first to finish, so it
  // does not depend on thread timing.
  for (std::size_t k = 0; k < entries_.size() && !reference_; ++k) {
    if (entries_[k].estimated) reference_ = k;
  }
  // Without a single estimate there is no pool, and Attempt then hands back the first-pass outcome
  // of each picture.
  if (!reference_) return;
  // A picture without an estimate keeps an empty slot, so that the distances and flags that come
  // back line up with the entries by index.
  std::vector<std::optional<removal::TRollCast>> own(entries_.size());
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    if (entries_[k].estimated) own[k] = entries_[k].own;
  }
  const removal::TRollPooling pooling = removal::PoolRoll(own, entries_[*reference_].first.estimate->Kind());
  pool_ = pooling.pool;
  spread_ = pooling.spread;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    entries_[k].distance = pooling.distance[k];
    entries_[k].flagged = pooling.flagged[k];
    // SettlePool reads pool_, so it can run only after the pool has been stored above.
    if (entries_[k].estimated) SettlePool(k);
  }
}

// The distance and the flag are taken as given, since one picture alone cannot tell how it
// compares with the roll. The spread is not set.
TRoll::TRoll(const TSettings& settings, TRollFlagged flagged, const TOutcome& outcome, const removal::TRollCast& pool,
             double distance, bool isFlagged)
    : settings_(settings), flagged_(flagged), entries_(1) {
  TEntry& e = entries_[0];
  FirstPass(FirstPassSettings(settings), outcome, e);
  if (!e.estimated) return;
  reference_ = 0;
  pool_ = pool;
  e.distance = distance;
  e.flagged = isFlagged;
  SettlePool(0);
}

std::optional<TRoll::TPoolInLight> TRoll::PoolInLight(std::size_t k) const {
  const TEntry& e = entries_[k];
  // The points can be read below without a check because pooledMade is set only after both were
  // stored.
  if (!e.estimated || !e.pooledMade) return std::nullopt;
  return TPoolInLight{*e.pooled.white, *e.pooled.black, e.pooledTransparency, e.pooledColour};
}

// Needs pool_ to be set and the entry to be estimated, as it reads both without testing them.
void TRoll::SettlePool(std::size_t k) {
  TEntry& e = entries_[k];
  const removal::TCorrection& mine = *e.first.estimate;
  // The copy is made from the roll's full settings, not from those of the first pass, so
  // estimateOnly is not carried over from there.
  e.pooled = settings_;
  try {
    // The pool's points are 16-bit samples in each picture's own light: its estimate there is the
    // pool, whatever the picture's light and depth.
    const TPoints p = removal::PointsOfCast(*pool_, mine.Kind(), mine.Light());
    const removal::TCorrection pool =
        removal::EstimateFine(mine.Kind(), p, mine.Light(), mine.Depth(), {}, settings_.tables16);
    e.pooledTransparency = pool.Trounded();
    const std::array<int, 3> c = pool.Colour();
    e.pooledColour = {c[0], c[1], c[2]};
    e.pooled.white = TLevels{p.BR, p.BG, p.BB};
    e.pooled.black = TLevels{p.DR, p.DG, p.DB};
    // The points are 16-bit samples even when the picture has 8 bits, so their depth must travel
    // with them.
    e.pooled.whiteDepth = e.pooled.blackDepth = kPoolDepth;
    // Set last, so that an exception at any step before it leaves the entry marked as having no
    // usable pool.
    e.pooledMade = true;
  } catch (const Exception&) {
    // A light in which the pool gives no estimate: the second pass corrects the picture with its
    // own and says so.
  }
}

void TRoll::Attempt(std::size_t k, TOutcome& outcome, std::ostream& out) const {
  const TEntry& e = entries_[k];
  if (!e.estimated) {
    outcome = e.first;  // failed in the first pass: reported once, nothing written
    return;
  }
  // The outcome becomes that of the first pass, which holds the picture's own estimate and no
  // written output, with a warning that says why.
  if (e.flagged && flagged_ == TRollFlagged::Skip) {
    outcome = e.first;
    outcome.warnings.push_back(Say(
        Tr("flagged as unlike the roll (distance %1); not corrected, as --roll-flagged skip asks", Real(e.distance))));
    return;
  }
  // A flagged picture is still corrected with the pool under Pool. Its own estimate is used under
  // Own, or when the pool could not be expressed in its light.
  const bool own = (e.flagged && flagged_ == TRollFlagged::Own) || !e.pooledMade;
  if (!e.pooledMade)
    outcome.warnings.push_back(Say(Tr("the pool gives no estimate in this picture's light; its own corrects it")));
  outcome.pooled = !own;
  // With settings_ the picture is estimated anew from its own points; with e.pooled the points of
  // the pool take the place of typed ones.
  cli::Attempt(own ? settings_ : e.pooled, outcome, out);
}

const char* TRoll::CorrectedWith(const TEntry& e) const {
  if (e.flagged) return FlaggedName(flagged_);
  return e.pooledMade ? "pool" : "own";
}

void TRoll::PrintText(std::size_t k, std::ostream& out) const {
  const TEntry& e = entries_[k];
  if (!e.estimated) return;
  // These figures come from the first pass, so they show the picture's own estimate even when the
  // pool corrected it.
  const TOutcome& f = e.first;
  out << Say(Tr("  own estimate  transparency %1 %, colour %2 (white %3, black %4)", f.transparency, Triple(f.colour),
                Triple(f.white), Triple(f.black)))
      << "\n";
  if (e.flagged) {
    const TText how = flagged_ == TRollFlagged::Pool  ? Tr("corrected with the pool")
                      : flagged_ == TRollFlagged::Own ? Tr("corrected with its own estimate")
                                                      : Tr("not corrected");
    out << Say(Tr("  roll distance %1: flagged, %2", Real(e.distance), how)) << "\n";
  } else {
    out << Say(Tr("  roll distance %1", Real(e.distance))) << "\n";
  }
}

// Starts with a comma to fit the extra argument of PrintJson, and is empty for a picture without
// an estimate, which then has no roll field.
std::string TRoll::JsonFields(std::size_t k) const {
  const TEntry& e = entries_[k];
  if (!e.estimated) return {};
  const TOutcome& f = e.first;
  std::string text = ",\"roll\":{\"own_white\":" + JsonTriple(f.white) + ",\"own_black\":" + JsonTriple(f.black) +
                     ",\"own_transparency\":" + std::to_string(f.transparency) +
                     ",\"own_colour\":" + JsonTriple(f.colour) + ",\"own_figures\":[";
  for (std::size_t j = 0; j < e.figures.size(); ++j) text += (j ? "," : "") + Real(e.figures[j]);
  text += "],\"distance\":" + Real(e.distance) + ",\"flagged\":" + (e.flagged ? "true" : "false") +
          ",\"corrected_with\":\"" + CorrectedWith(e) + "\"}";
  return text;
}

void TRoll::PrintSummaryText(std::ostream& out) const {
  std::size_t estimated = 0, flagged = 0;
  for (const TEntry& e : entries_) {
    // Each flag adds 0 or 1, so the sums are counts.
    estimated += e.estimated;
    flagged += e.flagged;
  }
  out << Say(Tr("roll of %1 pictures: %2 estimated, %3 flagged", entries_.size(), estimated, flagged)) << "\n";
  if (!pool_) return;
  // Both constructors set reference_ before pool_, so a pool implies a reference.
  const TEntry& r = entries_[*reference_];
  // The points are optional in the settings; value_or gives zeros instead of reading an empty one.
  const TLevels w = r.pooled.white.value_or(TLevels{}), b = r.pooled.black.value_or(TLevels{});
  const auto levels = [](int a, int b, int c) {
    return SampleLevelText(a) + ' ' + SampleLevelText(b) + ' ' + SampleLevelText(c);
  };
  out << Say(Tr("  white point   %1 (pooled; samples %2)", levels(w[0], w[1], w[2]), Triple(w))) << "\n"
      << Say(Tr("  black point   %1 (pooled; samples %2)", levels(b[0], b[1], b[2]), Triple(b))) << "\n"
      << Say(Tr("  in the light of %1 (%2, %3-bit):", ForTerminal(r.first.input), r.first.model, r.first.depth)) << "\n"
      << Say(Tr("  transparency  %1 %", r.pooledTransparency)) << "\n"
      << Say(Tr("  colour        %1", Triple(r.pooledColour))) << "\n";
  for (const TEntry& e : entries_) {
    if (e.flagged)
      out << Say(Tr("  flagged       %1, distance %2", ForTerminal(e.first.input), Real(e.distance))) << "\n";
  }
}

void TRoll::PrintSummaryJson(std::ostream& out) const {
  out << "{\"roll\":{\"pictures\":" << entries_.size();
  std::size_t estimated = 0;
  for (const TEntry& e : entries_) estimated += e.estimated;
  out << ",\"estimated\":" << estimated << ",\"flagged_get\":\"" << FlaggedName(flagged_) << "\"";
  if (pool_) {
    const TEntry& r = entries_[*reference_];
    const TLevels w = r.pooled.white.value_or(TLevels{}), b = r.pooled.black.value_or(TLevels{});
    // The pool is given twice: as its own figures, with t as a percentage (0.25 becomes 25.0000),
    // and as the rounded transparency and colour it has in the light of the reference picture
    // named by light_of.
    out << ",\"depth\":" << kPoolDepth << ",\"white\":" << JsonTriple(w) << ",\"black\":" << JsonTriple(b)
        << ",\"white_levels\":[" << SampleLevelText(w[0]) << "," << SampleLevelText(w[1]) << ","
        << SampleLevelText(w[2]) << "],\"black_levels\":[" << SampleLevelText(b[0]) << "," << SampleLevelText(b[1])
        << "," << SampleLevelText(b[2]) << "],\"pool_transparency\":" << Real(pool_->t * 100)
        << ",\"pool_colour_light\":[" << Real(pool_->colour[0]) << "," << Real(pool_->colour[1]) << ","
        << Real(pool_->colour[2]) << "],\"light_of\":" << JsonString(r.first.input)
        << ",\"transparency\":" << r.pooledTransparency << ",\"colour\":" << JsonTriple(r.pooledColour);
    out << ",\"spread\":[";
    for (std::size_t j = 0; j < spread_.size(); ++j) out << (j ? "," : "") << Real(spread_[j]);
    out << "]";
  }
  // The list is written even when it is empty, so a script can rely on the key.
  out << ",\"flagged\":[";
  bool any = false;
  for (const TEntry& e : entries_) {
    if (!e.flagged) continue;
    out << (any ? "," : "") << JsonString(e.first.input);
    any = true;
  }
  out << "]}}\n";
}

std::vector<std::string> TRoll::Warnings() const {
  // Pictures without an estimate do not count against this. If none has one it is true as well,
  // but the missing pool is reported first.
  const bool all =
      std::all_of(entries_.begin(), entries_.end(), [](const TEntry& e) { return !e.estimated || e.flagged; });
  return Warnings(pool_.has_value(), all);
}

// Needs only these two facts and no TRoll, so it also serves a caller that gathered them in
// another way.
std::vector<std::string> TRoll::Warnings(bool pooled, bool allFlagged) {
  if (!pooled) return {Say(Tr("no picture of the roll could be estimated: nothing is corrected"))};
  if (allFlagged) return {Say(Tr("every picture of the roll is flagged: they share no one cast"))};
  return {};
}

// Empty when there is no pool or when the pool gives no estimate in the light of the reference.
// Otherwise only the depth and the two points are filled in; the other fields keep their defaults.
std::optional<TOutcome> TRoll::PooledOutcome() const {
  if (!pool_) return std::nullopt;
  TOutcome o;
  const TEntry& r = entries_[*reference_];
  if (!r.pooledMade) return std::nullopt;
  o.depth = kPoolDepth;
  o.white = *r.pooled.white;
  o.black = *r.pooled.black;
  return o;
}

}  // namespace detint::cli
