// The image that counts the samples passing through it: each of libvips' threads counts the
// regions it makes into counts of its own, added to the image's when the thread's pass ends, so
// that the counting runs beside the decode on every thread the pass has.
#include "formats/vips/vips_counted_image.h"

#include <mutex>

namespace detint::formats {

namespace {

// What the image needs for as long as it lives: its input, referenced, and the counts it adds to.
struct TCounting {
  VipsImage* in = nullptr;
  std::shared_ptr<TSampleCounts> counts;
  std::mutex lock;  // held while a thread adds its counts
  bool grey = false;
  bool wide = false;
  int bands = 3;

  TCounting() = default;
  TCounting(const TCounting&) = delete;
  TCounting& operator=(const TCounting&) = delete;
  ~TCounting() {
    if (in != nullptr) g_object_unref(in);
  }
};

// One thread's part: its region of the input and what it has counted; a grey picture is counted
// in the first channel alone.
struct TThreadCounts {
  VipsRegion* region = nullptr;
  TSampleCounts counts;
};

void* Start(VipsImage* /*out*/, void* in, void* counting) {
  const auto& c = *static_cast<const TCounting*>(counting);
  auto* thread = new TThreadCounts;
  thread->region = vips_region_new(static_cast<VipsImage*>(in));
  const std::size_t entries = c.wide ? 65536 : 256;
  for (int k = 0; k < (c.grey ? 1 : 3); ++k) thread->counts[k].assign(entries, 0);
  return thread;
}

int Stop(void* seq, void* /*in*/, void* counting) {
  auto* thread = static_cast<TThreadCounts*>(seq);
  auto& c = *static_cast<TCounting*>(counting);
  {
    const std::lock_guard<std::mutex> hold(c.lock);
    for (int k = 0; k < 3; ++k) {
      const std::vector<std::uint64_t>& from = thread->counts[c.grey ? 0 : k];
      std::vector<std::uint64_t>& to = (*c.counts)[k];
      for (std::size_t s = 0; s < from.size(); ++s) to[s] += from[s];
    }
  }
  g_object_unref(thread->region);
  delete thread;
  return 0;
}

template <class Sample>
void CountRow(const Sample* row, std::size_t n, int bands, bool grey, TSampleCounts& counts) {
  if (grey) {
    std::uint64_t* first = counts[0].data();
    for (std::size_t x = 0; x < n; ++x) ++first[row[x * bands]];
    return;
  }
  std::uint64_t* red = counts[0].data();
  std::uint64_t* green = counts[1].data();
  std::uint64_t* blue = counts[2].data();
  for (std::size_t x = 0; x < n; ++x, row += bands) {
    ++red[row[0]];
    ++green[row[1]];
    ++blue[row[2]];
  }
}

// The output region is the input's own pixels, counted.
int Generate(VipsRegion* out, void* seq, void* /*in*/, void* counting, gboolean* /*stop*/) {
  auto* thread = static_cast<TThreadCounts*>(seq);
  const auto& c = *static_cast<const TCounting*>(counting);
  const VipsRect* r = &out->valid;
  if (vips_region_prepare(thread->region, r) != 0) return -1;
  if (vips_region_region(out, thread->region, r, r->left, r->top) != 0) return -1;
  const std::size_t n = static_cast<std::size_t>(r->width);
  for (int y = r->top; y < r->top + r->height; ++y) {
    const VipsPel* row = VIPS_REGION_ADDR(thread->region, r->left, y);
    if (c.wide)
      CountRow(reinterpret_cast<const std::uint16_t*>(row), n, c.bands, c.grey, thread->counts);
    else
      CountRow(row, n, c.bands, c.grey, thread->counts);
  }
  return 0;
}

}  // namespace

vips::VImage Counted(const vips::VImage& in, const std::shared_ptr<TSampleCounts>& counts) {
  auto counting = std::make_unique<TCounting>();
  TCounting& c = *counting;
  c.bands = in.bands();
  c.grey = c.bands <= 2;
  c.wide = in.format() != VIPS_FORMAT_UCHAR;
  c.counts = counts;
  for (std::vector<std::uint64_t>& channel : *counts) channel.assign(c.wide ? 65536 : 256, 0);

  VipsImage* source = in.get_image();
  vips::VImage result(vips_image_new());
  VipsImage* out = result.get_image();
  if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, source, nullptr) != 0) throw vips::VError();
  g_object_ref(source);
  c.in = source;
  TCounting* held = counting.release();
  g_object_set_data_full(G_OBJECT(out), "detint-sample-counting", held,
                         [](gpointer p) { delete static_cast<TCounting*>(p); });
  if (vips_image_generate(out, Start, Generate, Stop, source, held) != 0) throw vips::VError();
  return result;
}

}  // namespace detint::formats
