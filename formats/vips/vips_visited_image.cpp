// The image whose regions pass through a visitor, and the sink that visits an image: the visitor
// runs beside the decode on every thread the pass has.
#include "formats/vips/vips_visited_image.h"

namespace detint::formats {

bool TRectVisiting::Visit(VipsRegion* region, const VipsRect& rect) {
  const TSampleRect samples{rect.left,
                            rect.top,
                            rect.width,
                            rect.height,
                            VIPS_REGION_ADDR(region, rect.left, rect.top),
                            static_cast<std::size_t>(VIPS_REGION_LSKIP(region))};
  try {
    const TRectVisitor* visit = nullptr;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (error_ != nullptr) return false;
      visit = visit_;
    }
    // A finished pass's image may be made again only by a fault of ours; it then fails.
    if (visit == nullptr) return false;
    (*visit)(samples);
    pixels_ += std::uint64_t(rect.width) * std::uint64_t(rect.height);
    return true;
  } catch (...) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (error_ == nullptr) error_ = std::current_exception();
    return false;
  }
}

void TRectVisiting::Finish() {
  std::exception_ptr error;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    visit_ = nullptr;
    error = error_;
  }
  if (error != nullptr) std::rethrow_exception(error);
}

namespace {

// The output region is the input's own pixels, visited.
int Generate(VipsRegion* out, void* seq, void* /*in*/, void* visiting, gboolean* /*stop*/) {
  auto* region = static_cast<VipsRegion*>(seq);
  const VipsRect* r = &out->valid;
  if (vips_region_prepare(region, r) != 0) return -1;
  if (vips_region_region(out, region, r, r->left, r->top) != 0) return -1;
  if (!static_cast<TRectVisiting*>(visiting)->Visit(region, *r)) {
    vips_error("detint", "the pixels' visitor stopped");
    return -1;
  }
  return 0;
}

// vips_sink's region is prepared already.
int SinkGenerate(VipsRegion* region, void* /*seq*/, void* visiting, void* /*b*/, gboolean* /*stop*/) {
  if (!static_cast<TRectVisiting*>(visiting)->Visit(region, region->valid)) {
    vips_error("detint", "the pixels' visitor stopped");
    return -1;
  }
  return 0;
}

}  // namespace

vips::VImage Visited(const vips::VImage& in, const std::shared_ptr<TRectVisiting>& visiting) {
  VipsImage* source = in.get_image();
  vips::VImage result(vips_image_new());
  VipsImage* out = result.get_image();
  if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, source, nullptr) != 0) throw vips::VError();
  // The image keeps its input and the visiting for as long as it lives, as the picture held from
  // it may.
  struct TKept {
    VipsImage* in;
    std::shared_ptr<TRectVisiting> visiting;
  };
  g_object_ref(source);
  g_object_set_data_full(G_OBJECT(out), "detint-rect-visiting", new TKept{source, visiting}, [](gpointer p) {
    auto* kept = static_cast<TKept*>(p);
    g_object_unref(kept->in);
    delete kept;
  });
  if (vips_image_generate(out, vips_start_one, Generate, vips_stop_one, source, visiting.get()) != 0)
    throw vips::VError();
  return result;
}

void VisitAll(const vips::VImage& in, TRectVisiting& visiting) {
  if (vips_sink(in.get_image(), nullptr, SinkGenerate, nullptr, &visiting, nullptr) != 0) throw vips::VError();
}

}  // namespace detint::formats
