// A picture decoded into memory and counted, with its correcting passes begun from the rows decoded
// so far, in the module.
#include "formats/vips/vips_early_write.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "formats/vips/vips_metadata.h"
#include "formats/vips/vips_png_target.h"
#include "formats/vips/vips_savers.h"

namespace detint::formats {

using vips::VError;
using vips::VImage;
using vips::VTarget;

// What a pass's image asks of the passes: whether the rows it needs are there.
struct TEarlyWrites::TGate {
  TEarlyWrites* writes;
  const TPass* pass;
};

TEarlyWrites::~TEarlyWrites() {
  Stop();
  JoinAll();
}

void TEarlyWrites::Decoded(int rows) {
  const std::lock_guard<std::mutex> hold(lock_);
  rows_ = rows;
  changed_.notify_all();
}

void TEarlyWrites::Stop() {
  const std::lock_guard<std::mutex> hold(lock_);
  StopLocked();
}

void TEarlyWrites::StopLocked() {
  for (const std::unique_ptr<TPass>& pass : passes_) pass->stopped = true;
  changed_.notify_all();
}

void TEarlyWrites::Begin(const std::shared_ptr<const TMappedWrite>& write) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (!passes_.empty()) {
    const TPass& last = *passes_.back();
    if (!last.stopped && (last.write == write || *last.write == *write)) return;
  }
  StopLocked();
  passes_.push_back(std::make_unique<TPass>());
  TPass* pass = passes_.back().get();
  pass->write = write;
  try {
    pass->thread = std::thread([this, pass] { Run(*pass); });
  } catch (...) {
    pass->stopped = pass->ended = true;
    throw;
  }
}

TEarlyWrites::TTaken TEarlyWrites::Take(const TMappedWrite& write, int fd) {
  TPass* pass = nullptr;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!passes_.empty() && !passes_.back()->stopped && *passes_.back()->write == write) pass = passes_.back().get();
  }
  if (pass != nullptr) {
    {
      const std::lock_guard<std::mutex> hold(pass->out);
      pass->fd = fd;
      Send(*pass);
    }
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return pass->ended; });
  }
  Stop();
  JoinAll();
  if (pass == nullptr) return TTaken::kNone;
  const std::lock_guard<std::mutex> hold(pass->out);
  Send(*pass);
  if (pass->made && pass->error == 0) return TTaken::kWritten;
  return pass->sent == 0 ? TTaken::kNone : TTaken::kFailed;
}

void TEarlyWrites::Send(TPass& pass) {
  if (pass.fd < 0 || pass.error != 0 || pass.sent == pass.file.size()) return;
  pass.error = WriteFully(pass.fd, pass.file.data() + pass.sent, pass.file.size() - pass.sent);
  if (pass.error == 0) pass.sent = pass.file.size();
}

gint64 TEarlyWrites::Append(VipsTargetCustom*, gpointer data, gint64 length, gpointer p) {
  auto& pass = *static_cast<TPass*>(p);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::lock_guard<std::mutex> hold(pass.out);
  try {
    pass.file.insert(pass.file.end(), bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  Send(pass);
  return length;
}

void TEarlyWrites::JoinAll() {
  // Passes are only added under the lock by the decode, which has ended or is stopped by now.
  for (const std::unique_ptr<TPass>& pass : passes_) {
    if (pass->thread.joinable()) pass->thread.join();
  }
}

bool TEarlyWrites::WaitForRows(const TPass& pass, int bottom) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return pass.stopped || rows_ >= bottom; });
  return !pass.stopped;
}

// The held picture's own pixels, once decoded; a stopped pass fails here, without an error message
// of libvips': the pass's failure is nobody's to report.
int TEarlyWrites::Generate(VipsRegion* out, void* seq, void* /*held*/, void* gate, gboolean* /*stop*/) {
  auto* region = static_cast<VipsRegion*>(seq);
  const auto& g = *static_cast<const TGate*>(gate);
  const VipsRect* r = &out->valid;
  if (!g.writes->WaitForRows(*g.pass, VIPS_RECT_BOTTOM(r))) return -1;
  if (vips_region_prepare(region, r) != 0) return -1;
  return vips_region_region(out, region, r, r->left, r->top);
}

void TEarlyWrites::Run(TPass& pass) {
  bool made = false;
  try {
    VipsImage* source = held_.get_image();
    VImage gated(vips_image_new());
    VipsImage* out = gated.get_image();
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, source, nullptr) != 0) throw VError();
    auto* gate = new TGate{this, &pass};
    g_object_set_data_full(G_OBJECT(out), "detint-early-gate", gate, [](gpointer p) { delete static_cast<TGate*>(p); });
    if (vips_image_generate(out, vips_start_one, Generate, vips_stop_one, source, gate) != 0) throw VError();

    const TMappedWrite& write = *pass.write;
    VImage mapped =
        MappedForWrite(gated, write.map, write.alpha.empty() ? nullptr : &write.alpha, write.outBits, write.written);
    vips::VOption* options = nullptr;
    const bool alpha = held_.bands() == 2 || held_.bands() == 4;
    const char* suffix = SaverOf(write.format, write.quality, 0, alpha, mapped, options);
    // Into memory taken at once and touched only as the file grows: a memory target grows by
    // copies, each into fresh pages.
    {
      const std::lock_guard<std::mutex> hold(pass.out);
      pass.file.reserve(VIPS_IMAGE_SIZEOF_IMAGE(source) / 2 + 65536);
    }
    VipsTargetCustom* custom = vips_target_custom_new();
    g_signal_connect(custom, "write", G_CALLBACK(Append), &pass);
    const VTarget target(VIPS_TARGET(custom));
    mapped.write_to_target(suffix, target, options);
    made = true;
  } catch (...) {
    made = false;  // a pass stopped, or one that cannot be made: the correcting pass is made anew
  }
  const std::lock_guard<std::mutex> hold(lock_);
  pass.ended = true;
  pass.made = made && !pass.stopped;
  changed_.notify_all();
}

namespace {

// What the decode's threads share: the counts of the rows decoded from the top down, of the
// rows counted below them, and the passes begun.
struct TDecoding {
  std::uint8_t* samples = nullptr;  // where the picture is held
  std::size_t rowBytes = 0;
  int width = 0, height = 0, bands = 3, bits = 8;
  const TWriteGuess* guess = nullptr;
  TEarlyWrites* early = nullptr;
  int blockRows = 8, steadyRows = 1;  // rows between guesses; rows a guess must last to be begun

  std::mutex lock;      // held for all below
  TSampleCounts above;  // the counts of the rows above frontier
  int frontier = 0;
  std::map<int, std::pair<int, TSampleCounts>> below;  // regions counted below it: top -> rows, counts
  int nextGuess = 0;                                   // the frontier that is guessed at next
  bool whole = true;                                   // every region a band of whole rows (as libvips gives a JPEG's)
  TSampleCounts rest;                                  // the counts of regions that were not
  std::shared_ptr<const TMappedWrite> last;            // the pass the counts so far give
  int lastSince = 0;                                   // the rows counted when it was first given
  bool lastBegun = false;                              // whether a pass of it was begun without being settled
};

void Add(TSampleCounts& to, const TSampleCounts& counts) {
  for (int c = 0; c < 3; ++c) {
    if (to[c].size() < counts[c].size()) to[c].resize(counts[c].size(), 0);
    for (std::size_t s = 0; s < counts[c].size(); ++s) to[c][s] += counts[c][s];
  }
}

// After the first `rows` rows: the pass the counts give is begun once settled or steady, and a
// pass the counts no longer give is stopped. Each unsettled pass stopped so doubles the rows the
// next must wait: points that keep moving (a noisy picture's extremes creep on to its last rows)
// begin a few passes, not one after each pause.
void Guess(TDecoding& d, int rows) {
  d.early->Decoded(rows);
  try {
    const TGuessedWrite guessed = (*d.guess)(d.above);
    if (guessed.write != d.last || !guessed.write || guessed.write->format != TFileFormat::Jpeg) {
      if (d.lastBegun) d.steadyRows *= 2;
      d.last = guessed.write;
      d.lastSince = rows;
      d.lastBegun = false;
      d.early->Stop();
    }
    if (!d.last || d.last->format != TFileFormat::Jpeg) return;
    // A pass begun in the last rows could not gain what it costs.
    const bool steady = rows - d.lastSince >= d.steadyRows && d.height - rows >= d.blockRows;
    if (guessed.settled || steady) {
      d.lastBegun = d.lastBegun || !guessed.settled;
      d.early->Begin(d.last);
    }
  } catch (...) {
    // No early pass then: the correcting pass is written after the counts, as without guess.
    d.early->Stop();
    d.early = nullptr;
    d.last = nullptr;
  }
}

// A region's rows, copied where the picture is held and counted: its counts join those above once
// every row above it is counted, and the counts so far are guessed at every few rows.
void Counted(TDecoding& d, const VipsRect& r, TSampleCounts counts) {
  const std::lock_guard<std::mutex> hold(d.lock);
  if (r.left != 0 || r.width != d.width || d.below.count(r.top) != 0) d.whole = false;
  if (!d.whole) {
    // Tiles, not bands of rows: the counts are complete only at the end, and no pass is begun.
    Add(d.rest, counts);
    return;
  }
  d.below.emplace(r.top, std::pair(r.height, std::move(counts)));
  while (!d.below.empty() && d.below.begin()->first == d.frontier) {
    Add(d.above, d.below.begin()->second.second);
    d.frontier += d.below.begin()->second.first;
    d.below.erase(d.below.begin());
  }
  if (d.early == nullptr || !d.whole || d.frontier < d.nextGuess) return;
  d.nextGuess = std::min(d.frontier / d.blockRows * d.blockRows + d.blockRows, d.height);
  Guess(d, d.frontier);
}

// A region of the loaded picture, decoded on one of libvips' threads: its rows copied where the
// picture is held and counted on the way.
int TakeRegion(VipsRegion* region, void* /*seq*/, void* decoding, void* /*unused*/, gboolean* /*stop*/) {
  auto& d = *static_cast<TDecoding*>(decoding);
  const VipsRect r = region->valid;
  try {
    TSampleCounter counter(d.bands, d.bits);
    const std::size_t pixel = VIPS_IMAGE_SIZEOF_PEL(region->im), bytes = std::size_t(r.width) * pixel;
    for (int y = r.top; y < VIPS_RECT_BOTTOM(&r); ++y) {
      const VipsPel* row = VIPS_REGION_ADDR(region, r.left, y);
      std::memcpy(d.samples + std::size_t(y) * d.rowBytes + std::size_t(r.left) * pixel, row, bytes);
      counter.AddRow(row, static_cast<std::size_t>(r.width));
    }
    Counted(d, r, counter.Counts());
  } catch (const std::bad_alloc&) {
    vips_error("detint", "%s", "out of memory");
    return -1;
  }
  return 0;
}

}  // namespace

THeldDecode DecodeHeld(const VImage& loaded, const TWriteGuess& guess) {
  VipsImage* in = loaded.get_image();
  const std::size_t bytes = VIPS_IMAGE_SIZEOF_IMAGE(in);
  void* samples = vips_tracked_malloc(bytes);
  if (samples == nullptr) throw VError();
  // The held picture: the memory, with the loaded picture's header and every field of it, as a
  // copy into memory keeps them.
  VipsImage* view = vips_image_new_from_memory(samples, bytes, in->Xsize, in->Ysize, in->Bands, in->BandFmt);
  if (view == nullptr) {
    vips_tracked_free(samples);
    throw VError();
  }
  g_signal_connect(view, "postclose", G_CALLBACK(+[](VipsImage*, gpointer p) { vips_tracked_free(p); }), samples);
  THeldDecode result{VImage(view), {}, nullptr};
  vips_image_init_fields(view, in->Xsize, in->Ysize, in->Bands, in->BandFmt, in->Coding, in->Type, in->Xres, in->Yres);
  view->Xoffset = in->Xoffset;
  view->Yoffset = in->Yoffset;
  gchar** fields = vips_image_get_fields(in);
  for (gchar** p = fields; *p != nullptr; ++p) {
    if (BaseFields().count(*p) != 0) continue;
    GValue value = G_VALUE_INIT;
    if (vips_image_get(in, *p, &value) == 0) {
      vips_image_set(view, *p, &value);
      g_value_unset(&value);
    }
  }
  g_strfreev(fields);
  const int bits = in->BandFmt == VIPS_FORMAT_UCHAR ? 8 : 16;
  if (guess && bits == 8) result.early = std::make_shared<TEarlyWrites>(result.held);
  // The counts are looked at some 64 times over the picture; a pass that is not settled is begun
  // once it has lasted a 16th of the rows: counts still moving would begin pass after pass, each
  // costing a whole encode's memory and work beside the decode. (On photos whose black point
  // moved until two thirds down, a 32nd began six passes and gained nothing over a 16th's one.)
  TDecoding d;
  d.bands = in->Bands;
  d.bits = bits;
  d.width = in->Xsize;
  d.height = in->Ysize;
  d.guess = &guess;
  d.early = result.early.get();
  d.blockRows = std::max(in->Ysize / 64, 8);
  d.steadyRows = std::max(in->Ysize / 16, 1);
  for (std::vector<std::uint64_t>& channel : d.above) channel.assign(bits == 8 ? 256 : 65536, 0);
  d.nextGuess = std::min(d.blockRows, d.height);
  d.samples = static_cast<std::uint8_t*>(samples);
  d.rowBytes = VIPS_IMAGE_SIZEOF_LINE(in);
  // Decoded on every thread of the pass; each region copied and counted by the thread that made it.
  if (vips_sink(in, nullptr, TakeRegion, nullptr, &d, nullptr) != 0) {
    if (result.early) result.early->Stop();
    throw VError();
  }
  // Every row counted once, from the top: the last guess saw every count, and without a pass from
  // it none is asked for.
  if (result.early && (!d.whole || d.frontier != d.height || !d.last)) result.early->Stop();
  result.counts = std::move(d.above);
  for (const auto& [top, region] : d.below) Add(result.counts, region.second);
  Add(result.counts, d.rest);
  return result;
}

}  // namespace detint::formats
