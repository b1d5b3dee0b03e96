// The whole-picture scans: a level map into another picture, the level bounds, and the conversion
// for drawing; each reads the rows directly, a row kernel per pixel format.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "colour/level_bounds.h"
#include "colour/table_rows.h"
#include "picture/bitmap.h"
#include "picture/little_endian.h"
#include "picture/pixel_codec.h"
#include "picture/row_bands.h"

namespace detint {

namespace {

using pixel::TCodec;
using pixel::ToArgb;
using pixel::TTableCodec;

// The pixels of row j that a level map with stop (stopI, stopJ) covers: the first
// stopI columns, and column stopI too for rows above stopJ.
struct TStop {
  int stopI, stopJ, width;
  std::size_t Count(int j) const { return static_cast<std::size_t>(stopI + (stopI < width && j < stopJ ? 1 : 0)); }
};

}  // namespace

void TBitmap::MapLevels(const TLevelMap& map, TRaster& dest, int stopI, int stopJ) const {
  auto* out = dynamic_cast<TBitmap*>(&dest);
  const int w = format_.width;
  const int h = format_.height;
  const int bpp = format_.bitsPerPixel;
  if (out == nullptr || out->Width() != w || out->Height() != h || out->BitsPerPixel() != bpp) {
    TRaster::MapLevels(map, dest, stopI, stopJ);
    return;
  }
  const TStop stop{std::clamp(stopI, 0, w), std::clamp(stopJ, 0, h), w};
  if (w == 0 || h == 0 || (stop.stopI == 0 && stop.stopJ == 0)) return;

  // The destination becomes writable first: when it is this picture, or shares its storage,
  // the source rows are read from the storage as it is after that. A map of every pixel of
  // another picture of 16 bits or more, which writes every byte of each row's pixels, takes
  // fresh storage instead of copying what it is about to overwrite.
  if (out != this && bpp >= 16 && stop.stopI == w) {
    out->BeginWholeWrite();
  } else {
    out->BeginPixelWrite();
  }

  if (bpp <= 8) {
    // Correct each table entry once; a pixel then only maps its index.
    const unsigned entries = 1u << bpp;
    std::array<std::uint8_t, 256> index{};
    for (unsigned k = 0; k < entries; ++k) {
      index[k] = static_cast<std::uint8_t>(out->NearestIndex(map.Apply(IndexColour(k))));
    }
    // For packed formats, the mapping of a whole byte of pixels.
    std::array<std::uint8_t, 256> byteMap{};
    const int perByte = 8 / bpp;
    const unsigned pixelMask = entries - 1;
    for (unsigned byte = 0; byte < 256; ++byte) {
      unsigned mapped = 0;
      for (int q = 0; q < perByte; ++q) {
        const int shift = 8 - bpp * (q + 1);
        mapped |= static_cast<unsigned>(index[(byte >> shift) & pixelMask]) << shift;
      }
      byteMap[byte] = static_cast<std::uint8_t>(mapped);
    }
    ForRowBands(h, static_cast<std::size_t>(w), [&](int first, int last) {
      for (int j = first; j < last; ++j) {
        const std::size_t n = stop.Count(j);
        const std::uint8_t* s = Row(j);
        std::uint8_t* d = out->WritableRow(j);
        if (bpp == 8) {
          for (std::size_t k = 0; k < n; ++k) d[k] = index[s[k]];
          continue;
        }
        const std::size_t whole = n / perByte;
        for (std::size_t k = 0; k < whole; ++k) d[k] = byteMap[s[k]];
        // The pixels of a last, partly covered byte; the others in it stay.
        for (std::size_t q = 0; q < n % perByte; ++q) {
          const int shift = 8 - bpp * static_cast<int>(q + 1);
          const unsigned v = index[(s[whole] >> shift) & pixelMask];
          d[whole] = static_cast<std::uint8_t>((d[whole] & ~(pixelMask << shift)) | (v << shift));
        }
      }
    });
  } else if (bpp == 16) {
    // Every 16-bit value maps through one table.
    const TCodec from(Masks());
    const TCodec to(out->Masks());
    std::vector<std::uint16_t> table(65536);
    for (std::uint32_t v = 0; v < 65536; ++v) {
      table[v] = static_cast<std::uint16_t>(to.Encode(map.Apply(from.Decode(v))));
    }
    ForRowBands(h, static_cast<std::size_t>(w), [&](int first, int last) {
      for (int j = first; j < last; ++j) {
        const std::size_t n = stop.Count(j);
        const std::uint8_t* s = Row(j);
        std::uint8_t* d = out->WritableRow(j);
        for (std::size_t k = 0; k < n; ++k) Put16(d + 2 * k, table[Get16(s + 2 * k)]);
      }
    });
  } else if (bpp == 24 || (StandardLayout32() && out->StandardLayout32())) {
    // Blue, green, red, and for 32 bits a fourth byte written as 0.
    const TRowLayout layout{TChannelOrder::Bgr, false, bpp == 32, TFourth::Set, 0};
    ForRowBands(h, static_cast<std::size_t>(w), [&](int first, int last) {
      for (int j = first; j < last; ++j)
        MapTableRow(RowMapsOf(map), layout, Row(j), out->WritableRow(j), stop.Count(j));
    });
  } else {
    const TTableCodec from(Masks());
    const TTableCodec to(out->Masks());
    ForRowBands(h, static_cast<std::size_t>(w), [&](int first, int last) {
      for (int j = first; j < last; ++j) {
        const std::size_t n = stop.Count(j);
        const std::uint8_t* s = Row(j);
        std::uint8_t* d = out->WritableRow(j);
        for (std::size_t k = 0; k < n; ++k) {
          Put32(d + 4 * k, to.Encode(map.Apply(from.Decode(Get32(s + 4 * k)))));
        }
      }
    });
  }
}

TPoints TBitmap::LevelBounds() const {
  TPoints p;
  const int w = format_.width;
  const int h = format_.height;
  const int bpp = format_.bitsPerPixel;
  if (w == 0 || h == 0) return p;
  const std::size_t n = static_cast<std::size_t>(w);

  if (bpp <= 8) {
    // Which indices occur, then the bounds over their colours. Packed rows are first
    // gathered as whole bytes and unpacked once.
    std::array<bool, 256> seen{};
    std::array<bool, 256> seenByte{};
    const int perByte = 8 / bpp;
    const unsigned pixelMask = (1u << bpp) - 1;
    const std::size_t whole = n / perByte;
    for (int j = 0; j < h; ++j) {
      const std::uint8_t* s = Row(j);
      if (bpp == 8) {
        for (std::size_t k = 0; k < n; ++k) seen[s[k]] = true;
        continue;
      }
      for (std::size_t k = 0; k < whole; ++k) seenByte[s[k]] = true;
      for (std::size_t q = 0; q < n % perByte; ++q) {
        seen[(s[whole] >> (8 - bpp * static_cast<int>(q + 1))) & pixelMask] = true;
      }
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
      if (!seenByte[byte]) continue;
      for (int q = 0; q < perByte; ++q) seen[(byte >> (8 - bpp * (q + 1))) & pixelMask] = true;
    }
    for (unsigned k = 0; k < 256; ++k) {
      if (seen[k]) p.Include(IndexColour(k));
    }
  } else if (bpp == 16) {
    std::vector<bool> seen(65536);
    for (int j = 0; j < h; ++j) {
      const std::uint8_t* s = Row(j);
      for (std::size_t k = 0; k < n; ++k) seen[Get16(s + 2 * k)] = true;
    }
    const TCodec codec(Masks());
    for (std::uint32_t v = 0; v < 65536; ++v) {
      if (seen[v]) p.Include(codec.Decode(v));
    }
  } else if (bpp == 24 || StandardLayout32()) {
    const int bands = bpp / 8;
    for (int j = 0; j < h; ++j) IncludeSamples(p, Row(j), n, bands, 3, TChannelOrder::Bgr);
  } else {
    const TTableCodec codec(Masks());
    for (int j = 0; j < h; ++j) {
      const std::uint8_t* s = Row(j);
      for (std::size_t k = 0; k < n; ++k) p.Include(codec.Decode(Get32(s + 4 * k)));
    }
  }
  return p;
}

void TBitmap::ToArgb32(std::uint32_t* out) const {
  const int w = format_.width;
  const int h = format_.height;
  const int bpp = format_.bitsPerPixel;
  if (w == 0 || h == 0) return;
  const std::size_t n = static_cast<std::size_t>(w);
  // Each band of rows writes its own part of out.
  const auto rows = [&](const auto& convertRow) {
    ForRowBands(h, n, [&](int first, int last) {
      for (int j = first; j < last; ++j) convertRow(Row(j), out + static_cast<std::size_t>(j) * n);
    });
  };

  if (bpp <= 8) {
    std::array<std::uint32_t, 256> argb{};
    for (unsigned k = 0; k < (1u << bpp); ++k) argb[k] = ToArgb(IndexColour(k));
    rows([&](const std::uint8_t* s, std::uint32_t* o) {
      if (bpp == 8) {
        for (std::size_t k = 0; k < n; ++k) o[k] = argb[s[k]];
      } else if (bpp == 4) {
        for (std::size_t k = 0; k < n; ++k) o[k] = argb[(s[k >> 1] >> ((k & 1) ? 0 : 4)) & 15];
      } else {
        for (std::size_t k = 0; k < n; ++k) o[k] = argb[(s[k >> 3] >> (7 - (k & 7))) & 1];
      }
    });
  } else if (bpp == 16) {
    const TCodec codec(Masks());
    // A table pays off once the picture has more pixels than the table has entries.
    std::vector<std::uint32_t> argb;
    if (n * static_cast<std::size_t>(h) >= 65536) {
      argb.resize(65536);
      for (std::uint32_t v = 0; v < 65536; ++v) argb[v] = ToArgb(codec.Decode(v));
    }
    rows([&](const std::uint8_t* s, std::uint32_t* o) {
      for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t v = Get16(s + 2 * k);
        o[k] = argb.empty() ? ToArgb(codec.Decode(v)) : argb[v];
      }
    });
  } else if (bpp == 24) {
    rows([&](const std::uint8_t* s, std::uint32_t* o) {
      for (std::size_t k = 0; k < n; ++k, s += 3) {
        o[k] = 0xFF000000u | (static_cast<std::uint32_t>(s[2]) << 16) | (static_cast<std::uint32_t>(s[1]) << 8) | s[0];
      }
    });
  } else if (StandardLayout32()) {
    rows([&](const std::uint8_t* s, std::uint32_t* o) {
      for (std::size_t k = 0; k < n; ++k) o[k] = 0xFF000000u | (Get32(s + 4 * k) & 0xFFFFFF);
    });
  } else {
    const TTableCodec codec(Masks());
    rows([&](const std::uint8_t* s, std::uint32_t* o) {
      for (std::size_t k = 0; k < n; ++k) o[k] = ToArgb(codec.Decode(Get32(s + 4 * k)));
    });
  }
}

}  // namespace detint
