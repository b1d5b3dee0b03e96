// libFuzzer target for the BMP reader: any bytes either load or fail with a detint error, and
// whatever loads can be scanned, written and read back with the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "picture/errors.h"

namespace {

// Bigger pictures are refused as lack of memory, a path a few bytes reach anyway: under the
// sanitizers allocating hundreds of megabytes takes seconds and would stall the search.
constexpr std::uint64_t kPixelLimit = 4u << 20;
// Pictures above this many pixels are only read, not walked, for the same reason.
constexpr std::size_t kWalkLimit = 1u << 16;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace detint;
  try {
    const TBitmap p = ReadBmp(data, size, kPixelLimit);
    const std::size_t pixels = static_cast<std::size_t>(p.Width()) * p.Height();
    if (pixels > kWalkLimit) return 0;

    std::vector<std::uint32_t> argb(pixels);
    p.ToArgb32(argb.data());
    const TPoints bounds = p.LevelBounds();
    Check(bounds.BR <= 255 && bounds.DR >= 0);

    const std::vector<std::uint8_t> saved = EncodeBmp(p);
    const TBitmap back = ReadBmp(saved.data(), saved.size());
    Check(back.Width() == p.Width() && back.Height() == p.Height());
    // A 0 x 0 picture of any format is the empty picture: zero bytes, read back as 24 bits.
    Check(back.BitsPerPixel() == p.BitsPerPixel() || (p.Width() == 0 && p.Height() == 0));
    std::vector<std::uint32_t> argbBack(pixels);
    back.ToArgb32(argbBack.data());
    Check(argb == argbBack);
    // Single pixel reads agree with the whole-picture conversion; a sample keeps this quick.
    const std::size_t step = pixels / 512 + 1;
    for (std::size_t k = 0; k < pixels; k += step) {
      const int i = static_cast<int>(k % p.Width());
      const int j = static_cast<int>(k / p.Width());
      const TColor c = p.Pixel(i, j);
      Check(argb[k] == (0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)));
    }

    // A level map through the fast path, and a write that drops any run-length bytes.
    TBitmap mapped = p;
    TLevelMap map;
    for (auto& channel : map.channel) {
      for (int v = 0; v < 256; ++v) channel[v] = static_cast<std::uint8_t>(255 - v);
    }
    p.MapLevels(map, mapped, p.Width() / 2, p.Height() / 2);
    mapped.SetPixel(0, 0, 0x123456);
    const std::vector<std::uint8_t> again = EncodeBmp(mapped);
    const TBitmap reread = ReadBmp(again.data(), again.size());
    Check(reread.Width() == p.Width() && reread.Height() == p.Height());
  } catch (const Exception&) {
    // A refused file is a correct outcome.
  }
  return 0;
}
