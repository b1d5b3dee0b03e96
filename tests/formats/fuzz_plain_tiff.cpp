// libFuzzer target for the files detint reads and writes without libvips. For the uncompressed
// TIFF reader, any bytes are either refused (left to libvips) or read as a picture whose counts
// cover every pixel once, and whose copy through tables that change nothing is the file itself,
// byte for byte. For the palette PNG writer, any bytes are refused or copied through such tables
// into the file itself but for the four bytes of the colour table's CRC, made anew.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "formats/png/palette_png.h"
#include "formats/tiff/plain_tiff.h"
#include "fuzz_support.h"

namespace {

// Bigger pictures are only opened: counting and copying hundreds of megabytes under the
// sanitizers would stall the search.
constexpr std::uint64_t kWalkLimit = 1u << 20;

using detint::fuzz::Check;
using detint::fuzz::MemoryFile;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace detint::formats;
  static const int in = MemoryFile("in");
  static const int out = MemoryFile("out");
  Check(::ftruncate(in, 0) == 0 && ::ftruncate(out, 0) == 0 && ::lseek(out, 0, SEEK_SET) == 0);
  Check(size == 0 || ::pwrite(in, data, size, 0) == static_cast<ssize_t>(size));
  const std::string path = "/proc/self/fd/" + std::to_string(in);
  std::array<std::vector<std::uint16_t>, 3> identity8;
  for (auto& channel : identity8) {
    channel.resize(256);
    std::iota(channel.begin(), channel.end(), std::uint16_t{0});
  }
  if (const std::optional<TPalettePng> png = TPalettePng::Open(path)) {
    png->WriteMapped(identity8, out);
    std::vector<std::uint8_t> copy(size + 1);
    Check(::pread(out, copy.data(), copy.size(), 0) == static_cast<ssize_t>(size));
    std::size_t first = size, last = 0;
    for (std::size_t k = 0; k < size; ++k) {
      if (copy[k] != data[k]) first = std::min(first, k), last = k;
    }
    Check(first == size || last - first < 4);
    return 0;
  }
  const std::optional<TPlainTiff> tiff = TPlainTiff::Open(path);
  if (!tiff) return 0;
  const TPictureHeader& h = tiff->Header();
  Check(h.width > 0 && h.height > 0 && (h.bands == 3 || h.bands == 4) && (h.bits == 8 || h.bits == 16));
  const std::uint64_t pixels = std::uint64_t(h.width) * std::uint64_t(h.height);
  // The samples lie in the file, so a picture can hold no more of them than the file has bytes.
  Check(pixels * h.bands * (h.bits / 8) <= size);
  if (pixels > kWalkLimit) return 0;

  const auto counts = tiff->Histograms();
  for (const auto& channel : counts) {
    Check(channel.size() == (h.bits == 8 ? 256u : 65536u));
    Check(std::accumulate(channel.begin(), channel.end(), std::uint64_t{0}) == pixels);
  }
  std::array<std::vector<std::uint16_t>, 3> identity;
  for (auto& channel : identity) {
    channel.resize(h.bits == 8 ? 256 : 65536);
    std::iota(channel.begin(), channel.end(), std::uint16_t{0});
  }
  tiff->WriteMapped(identity, out);
  std::vector<std::uint8_t> copy(size + 1);
  Check(::pread(out, copy.data(), copy.size(), 0) == static_cast<ssize_t>(size));
  Check(std::equal(data, data + size, copy.begin()));
  return 0;
}
