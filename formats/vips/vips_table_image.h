// A libvips image whose pixels are another image's mapped through per-channel tables by our own
// row loop (MapTableRow), made region by region as libvips asks for them, in the module.
#pragma once

#include <array>
#include <cstdint>
#include <vector>
#include <vips/vips8>

namespace detint::formats {

// The colour samples of in (8- or 16-bit, grey or RGB, with or without alpha) through map, a grey
// sample through all three tables, as an RGB or RGBA image of outBits (8 or 16) per sample: sRGB
// for 8 bits, RGB16 for 16, with in's metadata. The alpha sample goes through alphaMap when given,
// else is kept. Each table holds an entry for every sample of in (256 or 65536); a value too wide
// for outBits keeps its low bits. The tables are copied: the image lives on its own, and keeps in
// alive. Throws std::invalid_argument for a table too short, vips::VError when libvips fails.
vips::VImage TableMapped(const vips::VImage& in, const std::array<std::vector<std::uint16_t>, 3>& map,
                         const std::vector<std::uint16_t>* alphaMap, int outBits);

}  // namespace detint::formats
