// The program's side of the libvips module: the module loaded on first use, and the calls into it.
#include "formats/vips/vips_client.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "formats/errors.h"
#include "formats/probe.h"
#include "formats/vips/vips_module.h"

namespace detint::formats {

namespace {

std::mutex gLock;
bool gTried = false;
const TVipsModule* gModule = nullptr;
TText gFailure;
int gThreads = -1;    // threads per picture asked for before the module was loaded; -1 for none
TReadLimits gLimits;  // the limits of reads, given to the module once it is loaded

#if defined(DETINT_VIPS_MODULE)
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
  // Inside detint's shared library, loaded by a program of its own run path (Python, say): the
  // module's folder beside the library, in the build as once installed.
  Dl_info self;
  if (::dladdr(reinterpret_cast<const void*>(&OpenModule), &self) != 0 && self.dli_fname != nullptr) {
    const std::string file = self.dli_fname;
    const std::size_t slash = file.rfind('/');
    if (slash != std::string::npos && file[0] == '/') {
      const std::string path = file.substr(0, slash) + "/detint/" + DETINT_VIPS_MODULE;
      if (::access(path.c_str(), F_OK) == 0) return ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    }
  }
  return ::dlopen(DETINT_VIPS_MODULE, RTLD_LAZY | RTLD_LOCAL);
}
#endif

// The module's table: from the module file, loaded; from the module's sources built into the
// program (the read path's fuzz target); or, in a build without libvips, the table that refuses
// every format but BMP. Throws EFormatError when the file cannot be loaded or is not the module.
const TVipsModule* FindModule() {
#if defined(DETINT_VIPS_MODULE)
  void* handle = OpenModule();
  if (handle == nullptr)
    throw EFormatError(Tr("PNG, JPEG, TIFF and WebP need libvips, which could not be loaded: %1", ::dlerror()));
  const auto entry = reinterpret_cast<const TVipsModule* (*)()>(::dlsym(handle, kVipsModuleEntry));
  if (entry == nullptr) throw EFormatError(Tr("not detint's libvips module: %1", DETINT_VIPS_MODULE));
  return entry();
#elif defined(DETINT_VIPS_BUILT_IN)
  return DetintVipsModule();
#else
  return &NoVipsModule();
#endif
}

}  // namespace

const TVipsModule& VipsModule() {
  std::lock_guard<std::mutex> hold(gLock);
  if (!gTried) {
    gTried = true;
    try {
      const TVipsModule* module = FindModule();
      // Started here, before any other call into it, and given the threads asked for so far.
      module->start();
      gModule = module;
      if (gThreads >= 0) gModule->setThreadsPerPicture(gThreads);
      gModule->setReadLimits(gLimits);
    } catch (const EFormatError& e) {
      gFailure = e.Text();
    }
  }
  if (gModule == nullptr) throw EFormatError(gFailure);
  return *gModule;
}

bool BuiltWithLibvips() {
#if defined(DETINT_VIPS_MODULE) || defined(DETINT_VIPS_BUILT_IN)
  return true;
#else
  return false;
#endif
}

void StartVipsModule() { VipsModule(); }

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

TSampleRaster ReadSampleRaster(int fd, TReadFormat format) { return VipsModule().readOpen(fd, format); }

TSampleRaster ReadSampleRasterBytes(const std::vector<std::uint8_t>& bytes) { return VipsModule().readBytes(bytes); }

TSampleRaster ReadSampleRasterFile(const std::string& path) {
  const TProbe probe = TProbe::Of(path);
  if (probe.File() == nullptr) return ReadSampleRasterBytes(probe.Bytes());
  const TReadFormat format = probe.Format();
  if (format == TReadFormat::Bmp)
    throw EFormatError(Tr("cannot read the picture: %1", Tr("BMP pictures are read by detint's own reader")));
  return ReadSampleRaster(probe.File()->Fd(), format);
}

std::vector<std::uint8_t> EncodeSampleRaster(const TSampleRaster& picture, TFileFormat format, int quality) {
  return VipsModule().encode(picture, format, quality);
}

}  // namespace detint::formats
