// Detection, estimates and removals on the caller's pixels, through the removal layer both
// programs use: the same estimates and the same tables, so the same pixels as detint-cli gives.
#include "detint/removal.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "cli/settings.h"
#include "colour/detect.h"
#include "colour/level_bounds.h"
#include "colour/table_rows.h"
#include "detint/error.h"
#include "library/errors.h"
#include "library/internal_light.h"
#include "library/robust_detection.h"
#include "removal/correction.h"
#include "removal/scale.h"

namespace detint::lib {

struct Estimate::State {
  State(Removal k, const lib::Points& p, const lib::Light& l, removal::TCorrection c)
      : kind(k), points(p), light(l), correction(std::move(c)) {}

  Removal kind;
  lib::Points points;
  lib::Light light;
  removal::TCorrection correction;  // for pictures of the points' PictureBits()
  // The 8-bit table of that correction, and the correction for pictures of the other bits, made
  // when first used.
  mutable std::once_flag tableMade;
  mutable std::optional<TLevelTable> table8;
  mutable std::mutex otherLock;
  mutable std::optional<removal::TCorrection> other;
};

namespace {

constexpr double kClipLimit = 50;

TPoints InternalPoints(const Points& p) {
  return TPoints{p.white[0], p.white[1], p.white[2], p.black[0], p.black[1], p.black[2]};
}

template <typename Sample>
TChannelHistograms Histograms(const Sample* s, std::size_t pixels, int channels) {
  TChannelHistograms counts;
  for (auto& channel : counts) channel.assign(std::size_t{1} << (8 * sizeof(Sample)), 0);
  for (std::size_t k = 0; k < pixels; ++k, s += channels) {
    ++counts[0][s[0]];
    ++counts[1][s[1]];
    ++counts[2][s[2]];
  }
  return counts;
}

// The first pixel, in a scan down each column from the left, that makes the table fail, found
// in one pass in memory order; its fault is thrown. Nothing when none fails.
template <typename Sample, typename Table>
void RaiseFirstFault(const Table& table, const Sample* samples, const ImageView& image) {
  std::size_t firstColumn = image.width;  // of the first failing pixel so far
  TFault fault = TFault::None;
  for (std::size_t j = 0; j < image.height; ++j) {
    const Sample* row = samples + j * image.width * image.channels;
    // Rows come top first: a pixel of this row comes first only in a column left of the best.
    for (std::size_t i = 0; i < firstColumn; ++i) {
      const Sample* s = row + i * image.channels;
      TFault f;
      if constexpr (sizeof(Sample) == 1)
        f = table.FaultOf(MakeColor(s[0], s[1], s[2]));
      else
        f = table.FaultOf(s[0], s[1], s[2]);
      if (f != TFault::None) {
        firstColumn = i, fault = f;
        break;
      }
    }
  }
  if (fault != TFault::None) Raise(fault);
}

Area AreaOf(const TPixelRect& r) {
  return {static_cast<std::size_t>(r.left), static_cast<std::size_t>(r.top), static_cast<std::size_t>(r.width),
          static_cast<std::size_t>(r.height)};
}

// The robust means as 16-bit samples, finer than the levels of an 8-bit picture, as detint-cli
// estimates them.
Points RobustPoints(const ImageView& image) {
  const removal::TRobustPoints found = RobustPointsOf(image);
  const TPoints p = removal::FinePoints(found);
  Points points{{p.BR, p.BG, p.BB}, {p.DR, p.DG, p.DB}, 16};
  points.depth = image.bits == 8 ? 8 : 0;
  points.whiteArea = AreaOf(found.whiteArea);
  points.blackArea = AreaOf(found.blackArea);
  return points;
}

bool Overlap(const ImageView& a, const ImageView& b) {
  const auto* p = static_cast<const std::uint8_t*>(a.data);
  const auto* q = static_cast<const std::uint8_t*>(b.data);
  return p < q + b.Bytes() && q < p + a.Bytes();
}

}  // namespace

Points Detect(const ImageView& image, double clip, Detection detection) {
  CheckImage(image);
  if (!(clip >= 0 && clip < kClipLimit))
    throw Error(Say(Tr("clip takes a percentage from 0 up to (not including) 50")));
  if (detection == Detection::Robust) {
    if (clip != 0) throw Error(Say(cli::ClipWithRobust()));
    return Translated([&] { return RobustPoints(image); });
  }
  return Translated([&] {
    const std::size_t pixels = image.width * image.height;
    TPoints p;
    if (clip == 0) {
      p = image.bits == 8 ? SampleBounds(static_cast<const std::uint8_t*>(image.data), pixels, image.channels, 3,
                                         TChannelOrder::Rgb)
                          : SampleBounds(static_cast<const std::uint16_t*>(image.data), pixels, image.channels, 3,
                                         TChannelOrder::Rgb);
    } else {
      p = HistogramPoints(image.bits == 8
                              ? Histograms(static_cast<const std::uint8_t*>(image.data), pixels, image.channels)
                              : Histograms(static_cast<const std::uint16_t*>(image.data), pixels, image.channels),
                          clip);
    }
    return Points{{p.BR, p.BG, p.BB}, {p.DR, p.DG, p.DB}, image.bits};
  });
}

Estimate::Estimate(std::shared_ptr<const State> state) : state_(std::move(state)) {}
Removal Estimate::Kind() const { return state_->kind; }
std::int64_t Estimate::Transparency() const { return state_->correction.Trounded(); }
std::array<int, 3> Estimate::Colour() const { return state_->correction.Colour(); }
const Points& Estimate::Points() const { return state_->points; }
const Light& Estimate::Light() const { return state_->light; }

Estimate EstimateRemoval(Removal kind, const Points& points, const Light& light) {
  if (points.bits != 8 && points.bits != 16)
    throw std::invalid_argument("points are on the scale of 8 or 16 bits, not " + std::to_string(points.bits));
  if (points.depth != 0 && points.depth != points.bits && !(points.depth == 8 && points.bits == 16))
    throw std::invalid_argument("points of " + std::to_string(points.bits) + " bits are not for pictures of " +
                                std::to_string(points.depth) + " bits");
  return Translated([&] {
    const removal::TRemovalKind k =
        kind == Removal::Additive ? removal::TRemovalKind::Additive : removal::TRemovalKind::Multiplicative;
    const removal::TLight internal = InternalLight(light);
    const int depth = points.PictureBits();
    // Points finer than the picture's scale are estimated with their precision.
    removal::TCorrection correction = depth == points.bits
                                          ? removal::Estimate(k, InternalPoints(points), internal, depth, {})
                                          : removal::EstimateFine(k, InternalPoints(points), internal, depth, {});
    lib::Light used = light.kind == Light::Kind::Auto ? Light::Srgb() : light;
    return Estimate(std::make_shared<const Estimate::State>(kind, points, used, std::move(correction)));
  });
}

void Remove(const Estimate& estimate, const ImageView& from, const ImageView& to) {
  CheckImage(from);
  CheckImage(to);
  if (from.width != to.width || from.height != to.height || from.channels != to.channels || from.bits != to.bits)
    throw std::invalid_argument("the output must have the input's size, channels and bits");
  if (from.data != to.data && Overlap(from, to))
    throw std::invalid_argument("the output overlaps the input without being it");
  const Estimate::State& state = *estimate.state_;
  Translated([&] {
    const removal::TCorrection* correction = &state.correction;
    if (from.bits != state.correction.Depth()) {
      std::lock_guard<std::mutex> hold(state.otherLock);
      if (!state.other) {
        const TPoints points = removal::OnScale(InternalPoints(state.points), state.points.bits, from.bits);
        state.other = removal::Estimate(state.correction.Kind(), points, state.correction.Light(), from.bits, {});
      }
      correction = &*state.other;
    }
    const std::size_t pixels = from.width * from.height;
    const TRowLayout layout{TChannelOrder::Rgb, false, from.channels == 4, TFourth::Copied};
    if (from.bits == 8) {
      // The 8-bit table of the points' scale is kept; one of the other scale is cheap to make.
      std::optional<TLevelTable> made;
      const TLevelTable* table;
      if (correction == &state.correction) {
        std::call_once(state.tableMade, [&] { state.table8 = state.correction.Table8(); });
        table = &*state.table8;
      } else {
        made = correction->Table8();
        table = &*made;
      }
      const auto* src = static_cast<const std::uint8_t*>(from.data);
      if (!table->faultless) RaiseFirstFault(*table, src, from);
      MapTableRows(RowMapsOf(table->map), layout, src, static_cast<std::uint8_t*>(to.data), pixels);
    } else {
      const std::shared_ptr<const TSampleTable16> table = correction->Table16();
      const auto* src = static_cast<const std::uint16_t*>(from.data);
      if (!table->faultless) RaiseFirstFault(*table, src, from);
      const TRowMaps<std::uint16_t> maps{table->map[0].data(), table->map[1].data(), table->map[2].data()};
      MapTableRows(maps, layout, src, static_cast<std::uint16_t*>(to.data), pixels);
    }
    return 0;
  });
}

}  // namespace detint::lib
