// Estimating a removal and applying it to a picture of either depth, held whole or in passes.
#include "removal/correction.h"

#include <stdexcept>
#include <utility>

#include "colour/sample_level.h"
#include "formats/sample_removal.h"
#include "removal/colour_table.h"

namespace detint::removal {

// The light is copied once into shared constant storage, so copies of a correction refer to the
// same one. A null cache is replaced by a fresh one, so Table16 can use cache_ unchecked. Until an
// estimating function assigns estimate_, it holds a default additive estimate.
TCorrection::TCorrection(TRemovalKind kind, const TPoints& points, const TLight& light, int depth,
                         std::shared_ptr<TTableCache16> cache)
    : kind_(kind),
      points_(points),
      light_(std::make_shared<const TLight>(light)),
      depth_(depth),
      cache_(cache ? std::move(cache) : std::make_shared<TTableCache16>()) {}

TCorrection Estimate(TRemovalKind kind, const TPoints& points, const TLight& light, int depth,
                     const TEstimateReport& report, std::shared_ptr<TTableCache16> cache) {
  TCorrection c(kind, points, light, depth, std::move(cache));
  const TLight& l = *c.light_;
  const bool deep = depth == 16;
  // Generic because both kinds of estimate carry these four fields. It is called while the
  // estimate is still being made, before estimate_ is assigned, and an empty report is skipped.
  const auto tell = [&](const auto& e, TReportStage stage) {
    if (report) report(stage, e.Trounded, e.STR, e.STG, e.STB);
  };
  if (kind == TRemovalKind::Additive) {
    const TAdditiveReport r = tell;
    c.estimate_ = deep ? EstimateAdditive(points, l.model, l.params, kScale16, r)
                       : EstimateAdditive(points, l.model, l.params, r);
  } else {
    const TMultiplicativeReport r = tell;
    c.estimate_ = deep ? EstimateMultiplicative(points, l.model, l.params, kScale16, r)
                       : EstimateMultiplicative(points, l.model, l.params, r);
  }
  return c;
}

TCorrection EstimateFromLight(TRemovalKind kind, const TPointLight& points, const TLight& light, int depth,
                              const TEstimateReport& report, std::shared_ptr<TTableCache16> cache) {
  TCorrection c(kind, TPoints{}, light, depth, std::move(cache));
  // points_ is empty here, so this light is what tells the correction apart in Table16's cache key
  // from others of the same kind and light.
  c.pointLight_ = points;
  const TLight& l = *c.light_;
  const TSampleScale& scale = depth == 16 ? kScale16 : kScale8;
  const auto tell = [&](const auto& e, TReportStage stage) {
    if (report) report(stage, e.Trounded, e.STR, e.STG, e.STB);
  };
  if (kind == TRemovalKind::Additive)
    c.estimate_ = EstimateAdditiveFromLight(points, l.model, l.params, scale, TAdditiveReport(tell));
  else
    c.estimate_ = EstimateMultiplicativeFromLight(points, l.model, l.params, scale, TMultiplicativeReport(tell));
  return c;
}

TCorrection EstimateFine(TRemovalKind kind, const TPoints& samples16, const TLight& light, int depth,
                         const TEstimateReport& report, std::shared_ptr<TTableCache16> cache) {
  // The points already lie on a 16-bit picture's own scale, so the plain estimate serves.
  if (depth == 16) return Estimate(kind, samples16, light, depth, report, std::move(cache));
  TCorrection c(kind, samples16, light, depth, std::move(cache));
  const TLight& l = *c.light_;
  // The colour's levels on the picture's scale, each as soon as its light is known.
  std::array<int, 3> levels{};
  // The estimate runs on the 16-bit scale, so its own STR, STG and STB would be samples, not
  // levels. Each stage converts one channel's light to a level and keeps it for the later reports;
  // channels not reached yet are reported as 0. This must run even without a report, since
  // onLevels needs the levels.
  const auto tell = [&](const auto& e, TReportStage stage) {
    if (stage == TReportStage::Red) levels[0] = LumToLevel(e.lumSTR, chRed, l.model, l.params);
    if (stage == TReportStage::Green) levels[1] = LumToLevel(e.lumSTG, chGreen, l.model, l.params);
    if (stage == TReportStage::Blue) levels[2] = LumToLevel(e.lumSTB, chBlue, l.model, l.params);
    if (report) report(stage, e.Trounded, levels[0], levels[1], levels[2]);
  };
  // Applied once the estimate has returned, when all the stages have filled levels. Only the three
  // colour levels are replaced; the light values keep their finer precision.
  const auto onLevels = [&](auto e) {
    e.STR = levels[0];
    e.STG = levels[1];
    e.STB = levels[2];
    return e;
  };
  if (kind == TRemovalKind::Additive) {
    const TAdditiveReport r = tell;
    c.estimate_ = onLevels(EstimateAdditive(samples16, l.model, l.params, kScale16, r));
  } else {
    const TMultiplicativeReport r = tell;
    c.estimate_ = onLevels(EstimateMultiplicative(samples16, l.model, l.params, kScale16, r));
  }
  return c;
}

std::int64_t TCorrection::Trounded() const {
  return std::visit([](const auto& e) { return e.Trounded; }, estimate_);
}

std::array<int, 3> TCorrection::Colour() const {
  return std::visit([](const auto& e) { return std::array<int, 3>{e.STR, e.STG, e.STB}; }, estimate_);
}

// Colour() gives samples up to 65535 for a 16-bit picture, so each is reduced to a level before a
// colour is made of it.
TColor TCorrection::Swatch() const {
  const std::array<int, 3> c = Colour();
  if (depth_ != 16) return MakeColor(c[0], c[1], c[2]);
  return MakeColor(LevelOfSample16(c[0]), LevelOfSample16(c[1]), LevelOfSample16(c[2]));
}

// Built anew on each call, unlike the 16-bit table, so a caller with several uses should hold on
// to the result.
TLevelTable TCorrection::Table8() const {
  const TLight& l = *light_;
  if (const auto* e = std::get_if<TAdditiveEstimate>(&estimate_)) return BuildAdditiveTable(*e, l.model, l.params);
  return BuildMultiplicativeTable(std::get<TMultiplicativeEstimate>(estimate_), l.model, l.params);
}

std::shared_ptr<const TSampleTable16> TCorrection::Table16() const {
  const TLight& l = *light_;
  // The key has to hold whatever the table depends on: corrections may share a cache, and two that
  // differ only in something left out would be given the same table.
  TTableKey key(kind_, points_, l.model, l.params);
  key.light = pointLight_;
  return cache_->Get(key, [&] {
    if (const auto* e = std::get_if<TAdditiveEstimate>(&estimate_)) return BuildAdditiveTable16(*e, l.model, l.params);
    return BuildMultiplicativeTable16(std::get<TMultiplicativeEstimate>(estimate_), l.model, l.params);
  });
}

// Compares whole channel maps, not just the levels a picture uses, so one differing entry makes
// the answer false.
bool TCorrection::KeepsGrey() const {
  if (depth_ == 8) {
    const TLevelTable table = Table8();
    return table.map.channel[0] == table.map.channel[1] && table.map.channel[1] == table.map.channel[2];
  }
  const std::shared_ptr<const TSampleTable16> table = Table16();
  return table->map[0] == table->map[1] && table->map[1] == table->map[2];
}

void TCorrection::RemovePixels(const TRaster& from, TRaster& to) const { ApplyLevelTable(Table8(), from, to); }

void TCorrection::RemoveKeepingFormat(TBitmap& picture) const {
  // The picture is both source and result. The namespace is spelled out because the member of the
  // same name hides the free function.
  removal::RemoveKeepingFormat(picture, picture, [this](const TRaster& from, TRaster& to) { RemovePixels(from, to); });
}

formats::TSampleRaster TCorrection::RemoveFrom(formats::TSampleRaster source,
                                               std::vector<std::uint16_t>&& ready) const {
  // ready is left untouched for 8 bits, as it only serves 16-bit results.
  if (depth_ != 16) return formats::RemoveThroughTable(std::move(source), Table8());
  // Held in a local so that the table stays alive while the samples are mapped through it.
  const std::shared_ptr<const TSampleTable16> table = Table16();
  return formats::RemoveThroughTable(std::move(source), *table, std::move(ready));
}

formats::TPicture TCorrection::Corrected(formats::TPicture&& picture) const {
  // The caller's picture is emptied at once, so it stays empty even if the correction then throws.
  formats::TPicture given = std::exchange(picture, formats::TPicture());
  if (TBitmap* bmp = given.Bmp()) {
    RemoveKeepingFormat(*bmp);
    return given;
  }
  // With the picture read gone, the result alone holds the samples.
  formats::TSampleRaster samples = *given.Samples();
  // Must follow the copy above, since Samples() points into given.
  given = formats::TPicture();
  return RemoveFrom(std::move(samples));
}

void TCorrection::RemoveInto(const formats::TPicture& from, formats::TPicture& to,
                             std::vector<std::uint16_t>&& ready) const {
  if (const TBitmap* pixels = from.Bmp()) {
    TBitmap* dest = to.Bmp();
    // Thrown before any pixel is written, so to is unchanged.
    if (dest == nullptr) throw std::logic_error("a BMP picture corrected into a picture of samples");
    RemovePixels(*pixels, *dest);
    return;
  }
  // The source is copied because from is const. The assignment happens only after RemoveFrom
  // returns, so a failing pixel leaves to as it was.
  to = RemoveFrom(*from.Samples(), std::move(ready));
}

std::size_t TCorrection::ResultSamples16(const formats::TPicture& from) {
  if (from.BitsPerSample() != 16) return 0;
  return formats::RemovalSampleCount(*from.Samples());
}

TPassMaps TCorrection::ForPasses(const std::function<const TChannelHistograms&()>& counts, bool to8) const {
  TPassMaps maps;
  if (depth_ == 16) {
    const std::shared_ptr<const TSampleTable16> kept = Table16();
    const TSampleTable16& table = *kept;
    for (int c = 0; c < 3; ++c) maps.map[c] = table.map[c];
    // The short circuit matters: counts() may cost a pass over the file, and it is called only
    // when the table has a failing sample.
    maps.fails = !table.faultless && table.FailsOn(counts());
    maps.outBits = 16;
  } else {
    const TLevelTable table = Table8();
    for (int c = 0; c < 3; ++c) maps.map[c].assign(table.map.channel[c].begin(), table.map.channel[c].end());
    maps.fails = !table.faultless && table.FailsOn(counts());
    // A level whose correction fails occurs in no pixel here, but a colour table may still hold it
    // in an entry no pixel uses: such an entry keeps its level.
    for (int c = 0; c < 3 && !table.faultless; ++c) {
      for (int l = 0; l < 256; ++l) {
        if (table.Fails(c, l)) maps.map[c][l] = static_cast<std::uint16_t>(l);
      }
    }
  }
  // After a failure the maps are returned unreduced, with outBits still 16 for a 16-bit picture,
  // so fails has to be checked before they are used.
  if (maps.fails || depth_ != 16 || !to8) return maps;
  // A 16-bit picture for an 8-bit format is reduced by the same map, alpha too.
  maps.outBits = 8;
  for (auto& channel : maps.map) {
    // Reduction comes after the correction, so rounding to 8 bits happens on the corrected value.
    // The map still has an entry for each 16-bit sample; only its values shrink to levels.
    for (std::uint16_t& s : channel) s = static_cast<std::uint16_t>(LevelOfSample16(s));
  }
  maps.alpha.resize(TSampleTable16::kSamples);
  // Alpha is reduced but not corrected, so its map starts from the sample itself.
  for (int s = 0; s < TSampleTable16::kSamples; ++s) maps.alpha[s] = static_cast<std::uint16_t>(LevelOfSample16(s));
  return maps;
}

}  // namespace detint::removal
