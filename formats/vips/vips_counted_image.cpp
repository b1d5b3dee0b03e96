// The image that counts the samples passing through it: each of libvips' threads counts the
// regions it makes with a counter of its own, added to the image's counts when the thread's pass
// ends, so that the counting runs beside the decode on every thread the pass has.
#include "formats/vips/vips_counted_image.h"

#include <mutex>

namespace detint::formats {

namespace {

// What the image needs for as long as it lives: its input, referenced, and the counts it adds to.
struct TCounting {
  VipsImage* in = nullptr;
  std::shared_ptr<TSampleCounts> counts;
  std::mutex lock;  // held while a thread adds its counts
  int bands = 3, bits = 8;

  TCounting() = default;
  TCounting(const TCounting&) = delete;
  TCounting& operator=(const TCounting&) = delete;
  ~TCounting() {
    if (in != nullptr) g_object_unref(in);
  }
};

// One thread's part: its region of the input and what it has counted.
struct TThreadCounts {
  VipsRegion* region;
  TSampleCounter counter;
};

void* Start(VipsImage* /*out*/, void* in, void* counting) {
  const auto& c = *static_cast<const TCounting*>(counting);
  return new TThreadCounts{vips_region_new(static_cast<VipsImage*>(in)), TSampleCounter(c.bands, c.bits)};
}

int Stop(void* seq, void* /*in*/, void* counting) {
  auto* thread = static_cast<TThreadCounts*>(seq);
  auto& c = *static_cast<TCounting*>(counting);
  const TSampleCounts counted = thread->counter.Counts();
  {
    const std::lock_guard<std::mutex> hold(c.lock);
    for (int k = 0; k < 3; ++k) {
      std::vector<std::uint64_t>& to = (*c.counts)[k];
      for (std::size_t s = 0; s < to.size(); ++s) to[s] += counted[k][s];
    }
  }
  g_object_unref(thread->region);
  delete thread;
  return 0;
}

// The output region is the input's own pixels, counted.
int Generate(VipsRegion* out, void* seq, void* /*in*/, void* /*counting*/, gboolean* /*stop*/) {
  auto* thread = static_cast<TThreadCounts*>(seq);
  const VipsRect* r = &out->valid;
  if (vips_region_prepare(thread->region, r) != 0) return -1;
  if (vips_region_region(out, thread->region, r, r->left, r->top) != 0) return -1;
  for (int y = r->top; y < r->top + r->height; ++y)
    thread->counter.AddRow(VIPS_REGION_ADDR(thread->region, r->left, y), static_cast<std::size_t>(r->width));
  return 0;
}

}  // namespace

vips::VImage Counted(const vips::VImage& in, const std::shared_ptr<TSampleCounts>& counts) {
  auto counting = std::make_unique<TCounting>();
  TCounting& c = *counting;
  c.bands = in.bands();
  c.bits = in.format() == VIPS_FORMAT_UCHAR ? 8 : 16;
  c.counts = counts;
  for (std::vector<std::uint64_t>& channel : *counts) channel.assign(c.bits == 8 ? 256 : 65536, 0);

  VipsImage* source = in.get_image();
  vips::VImage result(vips_image_new());
  VipsImage* out = result.get_image();
  // Each output region is the same rectangle of the input; the header, the metadata among it, is
  // the input's.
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
