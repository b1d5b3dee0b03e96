// Handing a libvips image's pixels to a visitor on libvips' own threads, in the module: as a pass
// that decodes a picture into memory makes them, or in a pass of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vips/vips8>

#include "formats/vips/file_passes.h"

namespace detint::formats {

// What the threads of one pass share: the visitor, the pixels it was given, and the first thing
// it threw, which stops the pass.
class TRectVisiting {
 public:
  explicit TRectVisiting(const TRectVisitor& visit) : visit_(&visit) {}

  // Gives visit the region's pixels; false, with libvips to stop, when visit threw or is gone.
  bool Visit(VipsRegion* region, const VipsRect& rect);
  // How many pixels visit was given.
  std::uint64_t Pixels() const { return pixels_.load(); }
  // After the pass: throws again what visit threw. The visitor is never called again.
  void Finish();

 private:
  std::mutex lock_;            // held while the visitor is taken away or an error kept
  const TRectVisitor* visit_;  // null once finished
  std::atomic<std::uint64_t> pixels_{0};
  std::exception_ptr error_;
};

// The pixels of in as they are, with in's header and metadata; every region made is given to
// *visiting first. The image is for one pass that makes each pixel once (copy_memory). Throws
// vips::VError when libvips fails.
vips::VImage Visited(const vips::VImage& in, const std::shared_ptr<TRectVisiting>& visiting);

// Gives every pixel of in to visiting once, in regions made on libvips' threads. Throws
// vips::VError when libvips fails.
void VisitAll(const vips::VImage& in, TRectVisiting& visiting);

}  // namespace detint::formats
