// libFuzzer target for the whole way detint-cli reads a picture: the look at its first bytes, the
// loader called by name, the passes over a file (the counts, then the samples mapped into an
// output), and the whole read of a stream, all under small limits of pixels and memory. Any bytes
// are refused with a detint error or read; a picture read both in passes and whole gives the same
// counts both ways, each covering every pixel once.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "colour/errors.h"
#include "formats/errors.h"
#include "formats/file_format.h"
#include "formats/passes.h"
#include "formats/picture_reader.h"
#include "formats/probe.h"
#include "formats/read_limits.h"
#include "formats/sample_raster.h"
#include "formats/vips/file_passes.h"
#include "formats/vips/vips_client.h"
#include "fuzz_support.h"
#include "picture/bmp_reader.h"

namespace {

using namespace detint;
using namespace detint::formats;

// Limits small enough that a picture within them is read in milliseconds under the sanitizers;
// larger claims must be refused from their headers, before anything is decoded.
constexpr std::uint64_t kMaxPixels = 1u << 16;
constexpr std::uint64_t kMemory = 1u << 20;
// The bytes of pixel storage a BMP file read by its own reader may take: kMaxPixels of 32 bits.
constexpr std::uint64_t kMaxBmpBytes = kMaxPixels * 4;

using detint::fuzz::Check;
using detint::fuzz::MemoryFile;

using TCounts = std::array<std::vector<std::uint64_t>, 3>;

// Each colour channel's counts cover every pixel once.
void CheckCounts(const TCounts& counts, std::uint64_t pixels, int bits) {
  for (const auto& channel : counts) {
    Check(channel.size() == (bits == 8 ? 256u : 65536u));
    Check(std::accumulate(channel.begin(), channel.end(), std::uint64_t{0}) == pixels);
  }
}

// The counts of a picture read whole, as the passes give them: a grey channel counted in all three.
TCounts CountsOf(const TSampleRaster& image) {
  TCounts counts;
  const std::size_t entries = image.BitsPerSample() == 8 ? 256 : 65536;
  for (auto& channel : counts) channel.assign(entries, 0);
  const std::size_t pixels = std::size_t(image.Width()) * std::size_t(image.Height());
  const int bands = image.Bands();
  for (std::size_t p = 0; p < pixels; ++p) {
    for (int c = 0; c < 3; ++c) {
      const std::size_t at = p * bands + (image.Grey() ? 0 : c);
      ++counts[c][image.BitsPerSample() == 8 ? image.Samples8()[at] : image.Samples16()[at]];
    }
  }
  return counts;
}

std::optional<TCounts> ReadInPasses(const std::string& path, TFileFormat output, int out) {
  const TProbe probe = TProbe::Of(path);
  const std::unique_ptr<TPictureReader> reader = TPictureReader::Open(probe);
  TPasses* passes = reader->Passes();
  if (passes == nullptr) return std::nullopt;
  Check(reader->ReadHeader().width == passes->Header().width);
  const TPictureHeader& h = passes->Header();
  Check(h.width > 0 && h.height > 0 && h.bands >= 1 && h.bands <= 4 && (h.bits == 8 || h.bits == 16));
  CheckPictureSize(h.width, h.height, 0, false, TReadLimits{kMaxPixels, nullptr});
  const TCounts counts = passes->Histograms();
  CheckCounts(counts, std::uint64_t(h.width) * std::uint64_t(h.height), h.bits);
  std::array<std::vector<std::uint16_t>, 3> identity;
  for (auto& channel : identity) {
    channel.resize(h.bits == 8 ? 256 : 65536);
    std::iota(channel.begin(), channel.end(), std::uint16_t{0});
  }
  Check(::ftruncate(out, 0) == 0 && ::lseek(out, 0, SEEK_SET) == 0);
  try {
    passes->WriteMapped(identity, nullptr, h.bits, output, 90, out);
  } catch (const EFormatError&) {
    // As detint-cli does: a failed write reads the file again, which says whether it is damaged.
    passes->CheckFile();
  }
  return counts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartVipsModule();
  // One thread per picture: the search runs one input at a time, and its timings stay its own.
  SetThreadsPerPicture(1);
  SetReadLimits(TReadLimits{kMaxPixels, [] { return kMemory; }});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int in = MemoryFile("in");
  static const int out = MemoryFile("out");
  const std::vector<std::uint8_t> bytes(data, data + size);
  try {
    if (ReadFormatOf(data, std::min(size, kProbeBytes)) == TReadFormat::Bmp) {
      // The reader's limit is of the bytes of the pixel storage, not of pixels: a 4-bit picture of
      // 127 x 2112 pixels, more than kMaxPixels * 4 of them, takes 135168 bytes.
      const TBitmap p = ReadBmp(data, size, kMaxBmpBytes);
      Check(p.PixelBytes() <= kMaxBmpBytes);
      return 0;
    }
  } catch (const Exception&) {
    return 0;
  }
  Check(::ftruncate(in, 0) == 0 && ::pwrite(in, data, size, 0) == static_cast<ssize_t>(size));
  const std::string path = "/proc/self/fd/" + std::to_string(in);
  // The output format of the mapped pass, from the last byte, so that every writer is reached.
  constexpr TFileFormat kOutputs[] = {TFileFormat::Png, TFileFormat::Jpeg, TFileFormat::Tiff, TFileFormat::Webp};
  const TFileFormat output = kOutputs[data[size - 1] % 4];

  std::optional<TCounts> passes;
  try {
    passes = ReadInPasses(path, output, out);
  } catch (const Exception&) {
  }
  std::optional<TCounts> whole;
  try {
    const TSampleRaster image = ReadSampleRasterBytes(bytes);
    const std::uint64_t pixels = std::uint64_t(image.Width()) * std::uint64_t(image.Height());
    Check(pixels <= kMaxPixels);
    const std::size_t samples = pixels * image.Bands();
    Check((image.BitsPerSample() == 8 ? image.Samples8().size() : image.Samples16().size()) == samples);
    whole = CountsOf(image);
    CheckCounts(*whole, pixels, image.BitsPerSample());
  } catch (const Exception&) {
  }
  if (passes && whole) Check(*passes == *whole);
  return 0;
}
