// The parts of TSampleRaster that need no library: its samples, pixels, detection and the level map.
#include "formats/sample_raster.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "colour/level_bounds.h"
#include "colour/sample_level.h"
#include "colour/table_rows.h"
#include "formats/orientation.h"
#include "formats/sample_raster_state.h"

namespace detint::formats {

// Holds a picture as a handle on shared state, so copying a picture copies no samples. Changes in
// place first go through Own, which gives the handle a state of its own, while the methods that
// derive a picture build a new state from everything but the samples and then fill those in.
// Samples lie row by row with the bands interleaved, in samples8 or samples16 as bits says.
// Methods that have nothing to change return another handle on the same state.
TSampleRaster::TSampleRaster(std::shared_ptr<TState> state) : state_(std::move(state)) {}

TSampleRaster::TState& TSampleRaster::Own() {
  // Copies the whole state, samples included, when another handle shares it; without this a change
  // would show in every copy of the picture. Pointers into the samples taken before this call may
  // then belong to the other copies.
  if (state_.use_count() > 1) state_ = std::make_shared<TState>(*state_);
  return *state_;
}

namespace {

// The state of a new picture of width × height pixels of bands samples each, from count samples of
// bits bits; throws when they do not fill it.
std::shared_ptr<TSampleRaster::TState> NewState(int width, int height, int bands, std::size_t count, int bits) {
  // The signs are tested first, as a negative side would turn into a huge number in the casts. A
  // picture of no pixels passes with no samples.
  if (width < 0 || height < 0 || bands < 1 || bands > 4 ||
      count != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bands) {
    throw std::invalid_argument("samples that do not fill the picture");
  }
  auto state = std::make_shared<TSampleRaster::TState>();
  state->width = width;
  state->height = height;
  state->bands = bands;
  state->bits = bits;
  // The band count alone decides both: 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha.
  state->grey = bands <= 2;
  state->alpha = bands == 2 || bands == 4;
  return state;
}

}  // namespace

TSampleRaster TSampleRaster::FromSamples(int width, int height, int bands, std::vector<std::uint8_t> samples) {
  // The size is taken here, before the next line moves the samples away.
  auto state = NewState(width, height, bands, samples.size(), 8);
  state->samples8 = std::move(samples);
  return TSampleRaster(std::move(state));
}

int TSampleRaster::Width() const { return state_->width; }
int TSampleRaster::Height() const { return state_->height; }
int TSampleRaster::Bands() const { return state_->bands; }
int TSampleRaster::BitsPerSample() const { return state_->bits; }
bool TSampleRaster::Grey() const { return state_->grey; }
bool TSampleRaster::HasAlpha() const { return state_->alpha; }
int TSampleRaster::Pages() const { return state_->pages; }
int TSampleRaster::Orientation() const { return state_->orientation; }
const std::vector<std::uint8_t>& TSampleRaster::IccProfile() const { return state_->icc; }
const TLightMarks& TSampleRaster::LightMarks() const { return state_->lightMarks; }
void TSampleRaster::SetWrittenLight(TWrittenLight light) { Own().written = std::move(light); }

std::vector<std::string> TSampleRaster::MetadataNames() const {
  std::vector<std::string> names;
  if (!state_->icc.empty()) names.push_back("ICC profile");
  if (state_->exif) names.push_back("EXIF");
  if (state_->xmp) names.push_back("XMP");
  return names;
}
const std::vector<std::uint8_t>& TSampleRaster::Samples8() const { return state_->samples8; }
const std::vector<std::uint16_t>& TSampleRaster::Samples16() const { return state_->samples16; }
// When the state is shared, Own copies it first, so the other copies keep their samples. This
// picture keeps its width and height but no longer has the samples to go with them.
std::vector<std::uint16_t> TSampleRaster::TakeSamples16() { return std::move(Own().samples16); }
bool TSampleRaster::OwnsSamples() const { return state_.use_count() == 1; }

namespace {

// A copy of a picture's state but for its samples, which the caller gives anew: copying them only
// to replace them would touch a whole picture's worth of fresh memory.
std::shared_ptr<TSampleRaster::TState> CopyWithoutSamples(const TSampleRaster::TState& state) {
  // Named field by field, so a field added to the state must be added here too, or the derived
  // pictures lose it. Both sample vectors start empty.
  auto out = std::make_shared<TSampleRaster::TState>();
  out->width = state.width;
  out->height = state.height;
  out->bands = state.bands;
  out->bits = state.bits;
  out->grey = state.grey;
  out->alpha = state.alpha;
  out->pages = state.pages;
  out->orientation = state.orientation;
  out->xres = state.xres;
  out->yres = state.yres;
  out->resolutionRead = state.resolutionRead;
  out->tiffCompression = state.tiffCompression;
  out->metadata = state.metadata;
  out->icc = state.icc;
  out->exif = state.exif;
  out->xmp = state.xmp;
  out->lightMarks = state.lightMarks;
  out->written = state.written;
  return out;
}

}  // namespace

TSampleRaster TSampleRaster::FromSamples16(int width, int height, int bands, std::vector<std::uint16_t> samples) {
  auto state = NewState(width, height, bands, samples.size(), 16);
  state->samples16 = std::move(samples);
  return TSampleRaster(std::move(state));
}

TSampleRaster TSampleRaster::WithRgbSamples16(std::vector<std::uint16_t> samples) const {
  // Alpha is part of the samples given: a grey picture with alpha of 10 x 10 pixels needs 400 of
  // them, not 200.
  const int bands = state_->alpha ? 4 : 3;
  if (samples.size() != static_cast<std::size_t>(state_->width) * static_cast<std::size_t>(state_->height) * bands) {
    throw std::invalid_argument("samples that do not fill the picture");
  }
  auto out = CopyWithoutSamples(*state_);
  out->samples16 = std::move(samples);
  out->bits = 16;
  out->grey = false;
  out->bands = bands;
  return TSampleRaster(std::move(out));
}

TSampleRaster TSampleRaster::Reduced8() const {
  // Shares the state instead of copying it; a later change to either picture separates them
  // through Own.
  if (state_->bits == 8) return *this;
  auto out = CopyWithoutSamples(*state_);
  out->bits = 8;
  out->samples8.resize(state_->samples16.size());
  std::transform(state_->samples16.begin(), state_->samples16.end(), out->samples8.begin(),
                 [](std::uint16_t s) { return static_cast<std::uint8_t>(LevelOfSample16(s)); });
  return TSampleRaster(std::move(out));
}

namespace {

// Copies every pixel of from (bands samples each) to its place in to, as place gives it.
template <typename TSample, typename TPlace>
void Rearranged(const std::vector<TSample>& from, std::vector<TSample>& to, int width, int height, int bands,
                int outWidth, TPlace place) {
  to.resize(from.size());
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const auto [x, y] = place(i, j);
      const std::size_t source = (static_cast<std::size_t>(j) * width + i) * bands;
      // Rows in the target are outWidth long, which differs from width when the sides are swapped.
      // In a target 3 pixels wide with 3 bands, place (2, 1) starts at sample (1 * 3 + 2) * 3 =
      // 15.
      const std::size_t target = (static_cast<std::size_t>(y) * outWidth + x) * bands;
      std::copy_n(from.data() + source, bands, to.data() + target);
    }
  }
}

// Only the colour band's first sample and alpha, of every pixel.
template <typename TSample>
std::vector<TSample> FirstAndAlpha(const std::vector<TSample>& from, int bands, bool alpha) {
  std::vector<TSample> to;
  // One entry per pixel, or two with alpha: 400 RGBA samples are 100 pixels and give 200.
  to.reserve(from.size() / bands * (alpha ? 2 : 1));
  for (std::size_t k = 0; k < from.size(); k += bands) {
    to.push_back(from[k]);
    if (alpha) to.push_back(from[k + bands - 1]);
  }
  return to;
}

}  // namespace

TSampleRaster TSampleRaster::GreyOfEqualChannels() const {
  // The channels are not compared: the first one stands for all three, so the caller must know
  // them to be equal.
  if (state_->grey) return *this;
  auto out = CopyWithoutSamples(*state_);
  out->grey = true;
  out->bands = state_->alpha ? 2 : 1;
  if (state_->bits == 8)
    out->samples8 = FirstAndAlpha(state_->samples8, state_->bands, state_->alpha);
  else
    out->samples16 = FirstAndAlpha(state_->samples16, state_->bands, state_->alpha);
  return TSampleRaster(std::move(out));
}

TSampleRaster TSampleRaster::Upright() const {
  const int o = state_->orientation;
  // 1 is upright already, and a value outside 1..8 names no orientation; both leave the picture as
  // it is.
  if (o <= 1 || o > 8) return *this;
  const int w = state_->width, h = state_->height;
  const bool swapped = Transposed(o);
  auto out = CopyWithoutSamples(*state_);
  out->width = swapped ? h : w;
  out->height = swapped ? w : h;
  // The samples now lie as they are seen. Keeping the old value would have the picture turned a
  // second time.
  out->orientation = 1;
  // Where the stored pixel (i, j) is seen.
  const auto place = [o, w, h](int i, int j) { return SeenPixel(o, {i, j}, w, h); };
  if (state_->bits == 8)
    Rearranged(state_->samples8, out->samples8, w, h, state_->bands, out->width, place);
  else
    Rearranged(state_->samples16, out->samples16, w, h, state_->bands, out->width, place);
  return TSampleRaster(std::move(out));
}

TColor TSampleRaster::Pixel(int i, int j) const {
  if (state_->bits != 8) throw std::logic_error("a 16-bit picture read as 8-bit colours");
  // i and j must lie inside the picture. A row takes width * bands samples, alpha included.
  const std::uint8_t* s = state_->samples8.data() + (static_cast<std::size_t>(j) * state_->width + i) * state_->bands;
  return state_->grey ? MakeColor(s[0], s[0], s[0]) : MakeColor(s[0], s[1], s[2]);
}

void TSampleRaster::SetPixel(int i, int j, TColor color) {
  // Comes before the pointer into the samples is taken, since it may replace the state they belong
  // to.
  TState& state = Own();
  if (state.bits != 8) throw std::logic_error("a 16-bit picture written as 8-bit colours");
  std::uint8_t* s = state.samples8.data() + (static_cast<std::size_t>(j) * state.width + i) * state.bands;
  // A grey picture keeps only the red part of the color, so the caller should give equal parts.
  // Alpha stays untouched in either case.
  s[0] = static_cast<std::uint8_t>(RedOf(color));
  if (!state.grey) {
    s[1] = static_cast<std::uint8_t>(GreenOf(color));
    s[2] = static_cast<std::uint8_t>(BlueOf(color));
  }
}

TPoints TSampleRaster::LevelBounds() const {
  if (state_->bits != 8) throw std::logic_error("a 16-bit picture read as 8-bit colours");
  const std::size_t pixels = static_cast<std::size_t>(state_->width) * state_->height;
  // The bands give the step from pixel to pixel, and 1 or 3 how many samples of each are looked
  // at, which leaves alpha out.
  return SampleBounds(state_->samples8.data(), pixels, state_->bands, state_->grey ? 1 : 3, TChannelOrder::Rgb);
}

TSampleRaster TSampleRaster::Mapped(const TLevelMap& map) && {
  // Mapping in place needs a state no other picture sees, 8-bit samples, and three channels
  // already there, since a grey pixel has no room for three results. Otherwise the const overload
  // makes new samples, or throws for 16 bits.
  if (state_.use_count() != 1 || state_->bits != 8 || state_->grey) return std::as_const(*this).Mapped(map);
  const std::size_t pixels = static_cast<std::size_t>(state_->width) * state_->height;
  std::uint8_t* samples = state_->samples8.data();
  MapTableRows({map.channel[0].data(), map.channel[1].data(), map.channel[2].data()},
               TRowLayout{TChannelOrder::Rgb, false, state_->alpha}, samples, samples, pixels);
  // Hands the state on without a copy. The picture this was called on is left without one and must
  // not be used until it is assigned anew.
  return TSampleRaster(std::move(state_));
}

TSampleRaster TSampleRaster::Mapped(const TLevelMap& map) const& {
  if (state_->bits != 8) throw std::logic_error("a 16-bit picture mapped with 8-bit tables");
  auto out = CopyWithoutSamples(*state_);
  // The three channels have maps of their own, so grey may come out coloured. The result always
  // has RGB: 10 pixels of grey and alpha, 20 samples, become 40.
  out->grey = false;
  out->bands = state_->alpha ? 4 : 3;
  const std::size_t pixels = static_cast<std::size_t>(state_->width) * state_->height;
  out->samples8.resize(pixels * out->bands);
  MapTableRows(RowMapsOf(map), TRowLayout{TChannelOrder::Rgb, state_->grey, state_->alpha}, state_->samples8.data(),
               out->samples8.data(), pixels);
  return TSampleRaster(std::move(out));
}

}  // namespace detint::formats
