// The removal of one estimate, from the points on a picture's scale to its corrected pixels: the
// estimate reported as it is computed, then the picture corrected through the tables of its depth,
// whether it is held whole or mapped in passes over its file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "colour/additive.h"
#include "colour/level_table.h"
#include "colour/multiplicative.h"
#include "formats/picture.h"
#include "formats/sample_raster.h"
#include "picture/bitmap.h"
#include "removal/light.h"
#include "removal/table_cache.h"

namespace detint::removal {

// Each result of the estimate as soon as it has it, on the picture's scale: the rounded
// transparency, then the red, green and blue levels of the colour.
using TEstimateReport = std::function<void(TReportStage stage, std::int64_t Trounded, int STR, int STG, int STB)>;

// What a file mapped in passes gets: the map of every sample (256 or 65536 entries a channel, to
// samples of outBits bits), the alpha map where 16-bit samples go to 8 bits, and whether a sample
// that the picture holds makes the removal fail (the picture must then be read whole to tell
// which pixel fails first).
struct TPassMaps {
  std::array<std::vector<std::uint16_t>, 3> map;
  std::vector<std::uint16_t> alpha;  // empty: alpha as it is
  int outBits = 8;
  bool fails = false;
};

class TCorrection {
 public:
  TRemovalKind Kind() const { return kind_; }
  int Depth() const { return depth_; }
  const TLight& Light() const { return *light_; }
  std::int64_t Trounded() const;
  // The colour's levels on the picture's scale, and as the 8-bit colour a swatch shows.
  std::array<int, 3> Colour() const;
  TColor Swatch() const;
  // The estimate itself, for callers that compare estimates in linear light.
  const std::variant<TAdditiveEstimate, TMultiplicativeEstimate>& Estimated() const { return estimate_; }

  // The tables of the picture's depth. The 16-bit one comes from the cache given to Estimate.
  TLevelTable Table8() const;
  std::shared_ptr<const TSampleTable16> Table16() const;

  // Whether the three channels are corrected alike, so that a grey picture's result is grey.
  bool KeepsGrey() const;
  // Writes the corrected colour of every pixel of from into to (same size) in a column-major scan;
  // on a pixel that fails, to holds the pixels before it and its error is thrown. A picture of
  // fewer than 24 bits stores the closest colour it holds.
  void RemovePixels(const TRaster& from, TRaster& to) const;
  // Corrects a BMP picture where it lies, keeping its pixel format: a 1-, 4- or 8-bit picture has
  // the entries of its colour table that its pixels use corrected, in the order a pixel scan first
  // meets them (so the same fault is raised first), and every pixel shows exactly its corrected
  // colour; any other is corrected pixel by pixel.
  void RemoveKeepingFormat(TBitmap& picture) const;
  // The picture of samples corrected (a grey one becomes RGB; alpha and metadata kept), into ready
  // where it holds exactly the result's 16-bit samples. Given up (std::move), an RGB picture is
  // corrected where its samples lie. On a pixel that fails, throws its error and makes nothing.
  formats::TSampleRaster RemoveFrom(formats::TSampleRaster source, std::vector<std::uint16_t>&& ready = {}) const;
  // A picture held whole corrected, given up to its correction so that no copy of it is kept: a BMP
  // picture keeping its pixel format, a picture of samples as RemoveFrom.
  formats::TPicture Corrected(formats::TPicture&& picture) const;
  // The window's removal: from corrected into to, a picture of the same size and kind. A BMP
  // picture's pixels are written where they lie, each the closest colour its format holds, in a
  // column-major scan that stops at a pixel that fails (to then holds the pixels before it); any
  // other picture gets new samples (into ready, as RemoveFrom) only once every pixel is done.
  void RemoveInto(const formats::TPicture& from, formats::TPicture& to, std::vector<std::uint16_t>&& ready = {}) const;
  // Whether RemoveInto writes into to's pixels where they lie (a BMP picture).
  static bool WritesInPlace(const formats::TPicture& from) { return from.Bmp() != nullptr; }
  // How many 16-bit samples the result of a removal of from holds (RGB, and alpha where it has
  // it), for storage made ready for it; 0 for a picture of 8 bits.
  static std::size_t ResultSamples16(const formats::TPicture& from);
  // The maps of a file corrected in passes; to8 for a 16-bit picture written with 8 bits, its alpha
  // too. counts gives the counts of the picture's samples, asked for only where some sample makes
  // the removal fail, so that a faultless removal is spared a pass over the file.
  TPassMaps ForPasses(const std::function<const TChannelHistograms&()>& counts, bool to8) const;

 private:
  friend TCorrection Estimate(TRemovalKind, const TPoints&, const TLight&, int, const TEstimateReport&,
                              std::shared_ptr<TTableCache16>);
  friend TCorrection EstimateFromLight(TRemovalKind, const TPointLight&, const TLight&, int, const TEstimateReport&,
                                       std::shared_ptr<TTableCache16>);
  friend TCorrection EstimateFine(TRemovalKind, const TPoints&, const TLight&, int, const TEstimateReport&,
                                  std::shared_ptr<TTableCache16>);
  TCorrection(TRemovalKind kind, const TPoints& points, const TLight& light, int depth,
              std::shared_ptr<TTableCache16> cache);

  TRemovalKind kind_;
  TPoints points_;
  std::optional<TPointLight> pointLight_;  // an estimate made from the points' light
  std::shared_ptr<const TLight> light_;    // shared by copies of this correction
  int depth_;
  std::shared_ptr<TTableCache16> cache_;
  std::variant<TAdditiveEstimate, TMultiplicativeEstimate> estimate_;
};

// Estimates the overlay (from both points) or the filter (from the white point) of a picture of
// depth bits per sample, the points on its scale, in light, reporting each result as it is
// computed; the 16-bit tables are kept in cache (a fresh one when null). Throws the estimate's
// floating-point errors.
TCorrection Estimate(TRemovalKind kind, const TPoints& points, const TLight& light, int depth,
                     const TEstimateReport& report, std::shared_ptr<TTableCache16> cache = {});

// The same from the points' light, unrounded, as a fit to patches gives them: the removal the
// points of that light would give; the colour's levels come out on the picture's scale.
TCorrection EstimateFromLight(TRemovalKind kind, const TPointLight& points, const TLight& light, int depth,
                              const TEstimateReport& report, std::shared_ptr<TTableCache16> cache = {});

// The same from points on the 16-bit sample scale whatever the picture's depth, as the means of
// robust detection give them finer than a level. For a 16-bit picture this is Estimate. An 8-bit
// picture's estimate is made on the sample scale, its colour levels (reported and in Colour()) are
// levels 0..255 of the colour's light, and its level table comes from that light as any other.
TCorrection EstimateFine(TRemovalKind kind, const TPoints& samples16, const TLight& light, int depth,
                         const TEstimateReport& report, std::shared_ptr<TTableCache16> cache = {});

}  // namespace detint::removal
