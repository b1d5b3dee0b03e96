// The libvips module's start and its table of entry points: the module that the program's client
// (vips_client.cpp) loads; its definitions reach the program only through this table.
#include <mutex>
#include <string>

#include "formats/vips/vips_image.h"
#include "formats/vips/vips_load.h"
#include "formats/vips/vips_module.h"
#include "formats/vips/vips_passes.h"
#include "formats/vips/vips_step.h"

namespace detint::formats {

namespace {

TReadLimits gLimits;  // set once, before the pictures of a run are read

void StartLibvips() {
  static std::once_flag started;
  std::call_once(started, [] {
    if (VIPS_INIT("detint-cli") != 0)
      throw EFormatError("libvips could not start: " + std::string(vips_error_buffer()));
    // Each picture is read once; a cache would only hold memory (and files) longer.
    vips_cache_set_max(0);
    // Only the loaders called by name decode anything; the operations libvips counts as unsafe on
    // untrusted files (those of other libraries' loaders) are refused even if something asks.
    vips_block_untrusted_set(TRUE);
    WatchForDamage();
    // libvips' warnings (a damaged chunk, extra bytes) would be printed with the process id and
    // the time, between our results; a file they make unreadable fails with its own message.
    g_log_set_handler(
        "VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  });
}

void SetLibvipsThreads(int threads) { vips_concurrency_set(threads); }

void SetModuleReadLimits(const TReadLimits& limits) { gLimits = limits; }

}  // namespace

const TReadLimits& ModuleReadLimits() { return gLimits; }

}  // namespace detint::formats

const detint::formats::TVipsModule* DetintVipsModule() {
  using namespace detint::formats;
  static const TVipsModule module{
      &StartLibvips,
      &SetLibvipsThreads,
      &SetModuleReadLimits,
      &LoadSampleRaster,
      &LoadSampleRasterBytes,
      &SaveSampleRaster,
      &TVipsPasses::Open,
      &TVipsPasses::OpenBytes,
      [](TVipsPasses& passes) { return passes.Histograms(); },
      [](const TVipsPasses& passes, const std::array<std::vector<std::uint16_t>, 3>& map,
         const std::vector<std::uint16_t>* alphaMap, int outBits, TFileFormat format, int quality, int fd,
         const TWrittenLight& written) { passes.WriteMapped(map, alphaMap, outBits, format, quality, fd, written); },
      [](const TVipsPasses& passes) { passes.CheckFile(); },
  };
  return &module;
}
