// A libvips image that gives another's pixels unchanged and counts their colour samples as libvips
// makes them, in the module: a picture copied into memory is counted by the same pass that decodes it.
#pragma once

#include <memory>
#include <vips/vips8>

#include "formats/sample_counts.h"

namespace detint::formats {

// The pixels of in (8- or 16-bit, grey or RGB, with or without alpha) as they are, with in's header
// and metadata. Every region made is counted into *counts (as TSampleCounter counts), which is
// sized and zeroed here. A pixel is counted each time it is made, so the image is for one pass
// that makes each pixel once (copy_memory); the counts are complete when that pass ends. Throws
// vips::VError when libvips fails.
vips::VImage Counted(const vips::VImage& in, const std::shared_ptr<TSampleCounts>& counts);

}  // namespace detint::formats
