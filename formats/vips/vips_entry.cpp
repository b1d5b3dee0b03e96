// The libvips module's start and its table of entry points: the module that the program's client
// (vips_client.cpp) loads; its definitions reach the program only through this table.
#include <libintl.h>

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

constexpr char kArgv0[] = "detint-cli";  // what libvips guesses its prefix from

void StartLibvips() {
  static std::once_flag started;
  std::call_once(started, [] {
    // libvips loads its plugin modules (HEIF, JPEG XL, PDF, ImageMagick, OpenSlide, and their own
    // libraries) from the library folder under its prefix as it starts: a third of its start, for
    // loaders detint never calls. Started with a prefix under which no folder can exist, it loads
    // none; then the prefix it would have guessed itself is put back, for the translations of its
    // messages and for VIPSHOME as libvips leaves it.
    const std::string prefix = vips_guess_prefix(kArgv0, "VIPSHOME");
    g_setenv("VIPSHOME", "/dev/null", TRUE);
    const int failed = VIPS_INIT(kArgv0);
    g_setenv("VIPSHOME", prefix.c_str(), TRUE);
    if (failed != 0) throw EFormatError(Tr("libvips could not start: %1", std::string(vips_error_buffer())));
    const std::string domain = "vips" + std::to_string(vips_version(0)) + "." + std::to_string(vips_version(1));
    bindtextdomain(domain.c_str(), (prefix + "/share/locale").c_str());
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
      [](TVipsPasses& passes, const TWriteGuess& guess) { return passes.Histograms(guess); },
      [](const TVipsPasses& passes, const std::array<std::vector<std::uint16_t>, 3>& map,
         const std::vector<std::uint16_t>* alphaMap, int outBits, TFileFormat format, int quality, int fd,
         const TWrittenLight& written) { passes.WriteMapped(map, alphaMap, outBits, format, quality, fd, written); },
      [](const TVipsPasses& passes) { passes.CheckFile(); },
      [](TVipsPasses& passes, const TRowVisitor& visit) { passes.VisitRows(visit); },
      [](TVipsPasses& passes, const TRectVisitor& visit) { return passes.VisitRects(visit); },
  };
  return &module;
}
