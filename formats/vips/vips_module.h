// The libvips side of the formats library is a module of its own, loaded the first time a picture
// needs it: libvips brings a hundred libraries with it, and a run on BMP files alone starts
// without loading any of them. The module gives its entry points in this table; the program's
// client (vips_client) calls them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "formats/file_format.h"
#include "formats/read_limits.h"
#include "formats/sample_raster.h"
#include "formats/vips/file_passes.h"

namespace detint::formats {

// start is called once, when the module is loaded, before any other entry.
struct TVipsModule {
  void (*start)();
  void (*setThreadsPerPicture)(int threads);
  void (*setReadLimits)(const TReadLimits& limits);
  TSampleRaster (*readOpen)(int fd, TReadFormat format);
  TSampleRaster (*readBytes)(const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> (*encode)(const TSampleRaster& image, TFileFormat format, int quality);
  std::optional<TFilePasses> (*open)(int fd, TReadFormat format);
  std::optional<TFilePasses> (*openBytes)(std::shared_ptr<const std::vector<std::uint8_t>> bytes, TReadFormat format);
  std::array<std::vector<std::uint64_t>, 3> (*histograms)(TVipsPasses& passes, const TWriteGuess& guess);
  void (*writeMapped)(const TVipsPasses& passes, const std::array<std::vector<std::uint16_t>, 3>& map,
                      const std::vector<std::uint16_t>* alphaMap, int outBits, TFileFormat format, int quality, int fd,
                      const TWrittenLight& written);
  void (*checkFile)(const TVipsPasses& passes);
  void (*visitRows)(TVipsPasses& passes, const TRowVisitor& visit);
  bool (*visitRects)(TVipsPasses& passes, const TRectVisitor& visit);
};

// The name under which the module gives its table.
inline constexpr char kVipsModuleEntry[] = "DetintVipsModule";

// The table of a build without libvips (no_vips), which refuses every format but BMP.
const TVipsModule& NoVipsModule();

}  // namespace detint::formats

// The module's table (vips_entry), the only symbol the module shows.
extern "C" __attribute__((visibility("default"))) const detint::formats::TVipsModule* DetintVipsModule();
