// Pixel codecs: how 16- and 32-bit pixels hold their channels, and the default colour tables.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "colour/raster.h"
#include "picture/bitmap.h"

namespace detint::pixel {

// One channel of a bit-field pixel: v = (pixel & mask) >> shift, 0 .. max.
struct TMaskChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;

  explicit TMaskChannel(std::uint32_t m) : mask(m) {
    if (m != 0) {
      shift = std::countr_zero(m);
      max = m >> shift;
    }
  }
  // round(v * 255 / max); no ties can occur for a contiguous mask, max being odd.
  int Decode(std::uint32_t pixel) const {
    if (max == 0) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<int>((v * 510 + max) / (2 * static_cast<std::uint64_t>(max)));
  }
  // round(level * max / 255), placed under the mask.
  std::uint32_t Encode(int level) const {
    const std::uint64_t v = (static_cast<std::uint64_t>(level) * max * 2 + 255) / 510;
    return static_cast<std::uint32_t>(v << shift) & mask;
  }
};

struct TCodec {
  TMaskChannel r, g, b;
  explicit TCodec(const TChannelMasks& m) : r(m.red), g(m.green), b(m.blue) {}
  TColor Decode(std::uint32_t pixel) const { return MakeColor(r.Decode(pixel), g.Decode(pixel), b.Decode(pixel)); }
  std::uint32_t Encode(TColor c) const { return r.Encode(RedOf(c)) | g.Encode(GreenOf(c)) | b.Encode(BlueOf(c)); }
};

// A codec with its conversions unpacked into tables, for scans over many pixels. Channels of
// more than 16 bits, which no real file has, fall back to the arithmetic.
class TTableCodec {
 public:
  explicit TTableCodec(const TChannelMasks& m) : codec_(m) {
    const TMaskChannel* channels[3] = {&codec_.r, &codec_.g, &codec_.b};
    for (int k = 0; k < 3; ++k) {
      const TMaskChannel& ch = *channels[k];
      if (ch.max <= 0xFFFF) {
        decode_[k].resize(ch.max + 1);
        for (std::uint32_t v = 0; v <= ch.max; ++v) {
          decode_[k][v] = static_cast<std::uint8_t>(ch.Decode(v << ch.shift));
        }
      }
      for (int level = 0; level < 256; ++level) encode_[k][level] = ch.Encode(level);
    }
  }
  TColor Decode(std::uint32_t pixel) const {
    return MakeColor(DecodeChannel(0, codec_.r, pixel), DecodeChannel(1, codec_.g, pixel),
                     DecodeChannel(2, codec_.b, pixel));
  }
  std::uint32_t Encode(TColor c) const { return encode_[0][RedOf(c)] | encode_[1][GreenOf(c)] | encode_[2][BlueOf(c)]; }

 private:
  int DecodeChannel(int k, const TMaskChannel& ch, std::uint32_t pixel) const {
    if (decode_[k].empty()) return ch.Decode(pixel);
    return decode_[k][(pixel & ch.mask) >> ch.shift];
  }
  TCodec codec_;
  std::vector<std::uint8_t> decode_[3];
  std::array<std::uint32_t, 256> encode_[3];
};

// The colour table of a new 1-, 4- or 8-bit picture: black and white; the 16 standard colours;
// a 6 x 6 x 6 colour cube and 40 greys. Empty for other formats.
std::vector<TColor> DefaultColourTable(int bitsPerPixel);

// Whether a picture can have this many bits per pixel.
inline bool ValidBitsPerPixel(int bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// A colour as 0xFFRRGGBB, the order the window draws.
inline std::uint32_t ToArgb(TColor c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(RedOf(c)) << 16) | (static_cast<std::uint32_t>(GreenOf(c)) << 8) |
         static_cast<std::uint32_t>(BlueOf(c));
}

}  // namespace detint::pixel
