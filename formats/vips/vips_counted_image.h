// A libvips image that gives another's pixels unchanged and counts their colour samples as libvips
// makes them, in the module: a picture copied into memory is counted by the same pass that decodes it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>
#include <vips/vips8>

namespace detint::formats {

// Per colour channel, how many pixels hold each sample: 256 entries for an 8-bit picture, 65536
// for a 16-bit one.
using TSampleCounts = std::array<std::vector<std::uint64_t>, 3>;

// The pixels of in (8- or 16-bit, grey or RGB, with or without alpha) as they are, with in's header
// and metadata. Every region made is counted into *counts, which is sized and zeroed here: a grey
// sample in all three channels, alpha not at all. A pixel is counted each time it is made, so the
// image is for one pass that makes each pixel once (copy_memory); the counts are complete when that
// pass ends. Throws vips::VError when libvips fails.
vips::VImage Counted(const vips::VImage& in, const std::shared_ptr<TSampleCounts>& counts);

}  // namespace detint::formats
