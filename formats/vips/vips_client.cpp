// The formats that need libvips, through the module that holds them, loaded on first use.
#include "formats/vips/vips_client.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "formats/errors.h"
#include "formats/file_format.h"
#include "formats/image.h"
#include "formats/probe.h"
#include "formats/read_limits.h"
#include "formats/vips/file_passes.h"
#include "formats/vips/vips_module.h"

namespace detint::formats {

namespace {

std::mutex gLock;
bool gTried = false;
const TVipsModule* gModule = nullptr;
std::string gFailure;
int gThreads = -1;    // threads per picture asked for before the module was loaded; -1 for none
TReadLimits gLimits;  // the limits of reads, given to the module once it is loaded

// Opens the module from the first folder of the program's library search path that holds it: its
// run path first (detint's folder under the library folder beside the program's own, in the build
// as once installed). The path is taken from the program itself, because dlopen searches the run
// path of its caller, and a sanitizer that intercepts dlopen becomes the caller. An empty folder
// (the current one) is never searched.
void* OpenModule() {
  void* program = ::dlopen(nullptr, RTLD_LAZY);
  Dl_serinfo size;
  if (program != nullptr && ::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0) {
    const std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(static_cast<Dl_serinfo*>(std::malloc(size.dls_size)),
                                                                 &std::free);
    if (info != nullptr && ::dlinfo(program, RTLD_DI_SERINFOSIZE, info.get()) == 0 &&
        ::dlinfo(program, RTLD_DI_SERINFO, info.get()) == 0) {
      for (unsigned k = 0; k < info->dls_cnt; ++k) {
        const std::string folder = info->dls_serpath[k].dls_name;
        if (folder.empty() || folder[0] != '/') continue;
        const std::string path = folder + "/" + DETINT_VIPS_MODULE;
        if (::access(path.c_str(), F_OK) == 0) return ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
      }
    }
  }
  return ::dlopen(DETINT_VIPS_MODULE, RTLD_LAZY | RTLD_LOCAL);
}

// Loads the module once; a failure is reported by every call that needs it.
const TVipsModule& Module() {
  std::lock_guard<std::mutex> hold(gLock);
  if (!gTried) {
    gTried = true;
    void* handle = OpenModule();
    if (handle == nullptr) {
      gFailure = std::string("PNG, JPEG, TIFF and WebP need libvips, which could not be loaded: ") + ::dlerror();
    } else if (const auto entry = reinterpret_cast<const TVipsModule* (*)()>(::dlsym(handle, kVipsModuleEntry))) {
      // Started here, before any other call into it, and given the threads asked for so far.
      try {
        entry()->start();
        gModule = entry();
        if (gThreads >= 0) gModule->setThreadsPerPicture(gThreads);
        gModule->setReadLimits(gLimits);
      } catch (const EFormatError& e) {
        gFailure = e.Message();
      }
    } else {
      gFailure = std::string("not detint's libvips module: ") + DETINT_VIPS_MODULE;
    }
  }
  if (gModule == nullptr) throw EFormatError(gFailure);
  return *gModule;
}

}  // namespace

bool Available() { return true; }

void Start() { Module(); }

// Kept until the module is loaded, so that a run on BMP files alone does not load it.
void SetThreadsPerPicture(int threads) {
  std::lock_guard<std::mutex> hold(gLock);
  gThreads = threads;
  if (gModule != nullptr) gModule->setThreadsPerPicture(threads);
}

void SetReadLimits(const TReadLimits& limits) {
  std::lock_guard<std::mutex> hold(gLock);
  gLimits = limits;
  if (gModule != nullptr) gModule->setReadLimits(limits);
}

TSampleImage TSampleImage::Read(const std::string& path) {
  const TProbe probe = TProbe::Of(path);
  if (probe.File() == nullptr) return ReadBytes(probe.Bytes());
  const TReadFormat format = probe.Format();
  if (format == TReadFormat::Bmp)
    throw EFormatError("cannot read the picture: BMP pictures are read by detint's own reader");
  return ReadOpen(probe.File()->Fd(), format);
}

TSampleImage TSampleImage::ReadOpen(int fd, TReadFormat format) { return Module().readOpen(fd, format); }

TSampleImage TSampleImage::ReadBytes(const std::vector<std::uint8_t>& bytes) { return Module().readBytes(bytes); }

std::vector<std::uint8_t> TSampleImage::Encode(TFileFormat format, int quality) const {
  return Module().encode(*this, format, quality);
}

std::optional<TFilePasses> TFilePasses::Open(int fd, TReadFormat format) { return Module().open(fd, format); }

std::optional<TFilePasses> TFilePasses::OpenBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                  TReadFormat format) {
  return Module().openBytes(std::move(bytes), format);
}

std::array<std::vector<std::uint64_t>, 3> TFilePasses::Histograms() { return Module().histograms(*this); }

void TFilePasses::Mapped(const std::array<std::vector<std::uint16_t>, 3>& map,
                         const std::vector<std::uint16_t>* alphaMap, int outBits, TFileFormat format, int quality,
                         int fd) const {
  Module().mapped(*this, map, alphaMap, outBits, format, quality, fd);
}

void TFilePasses::CheckFile() const { Module().checkFile(*this); }

}  // namespace detint::formats
