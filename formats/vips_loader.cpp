// The formats that need libvips, through the module that holds them, loaded on first use.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "formats/image.h"
#include "formats/vips_module.h"

namespace detint::formats {

namespace {

std::mutex gLock;
bool gTried = false;
const TVipsModule* gModule = nullptr;
std::string gFailure;
int gThreads = -1;  // threads per picture asked for before the module was loaded; -1 for none

// Loads the module once; a failure is reported by every call that needs it. The module is found
// through the program's run path: detint's folder under the library folder beside the program's
// own, in the build as once installed.
const TVipsModule& Module() {
  std::lock_guard<std::mutex> hold(gLock);
  if (!gTried) {
    gTried = true;
    void* handle = ::dlopen(DETINT_VIPS_MODULE, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
      gFailure = std::string("PNG, JPEG, TIFF and WebP need libvips, which could not be loaded: ") + ::dlerror();
    } else if (const auto entry = reinterpret_cast<const TVipsModule* (*)()>(::dlsym(handle, kVipsModuleEntry))) {
      // Started here, before any other call into it, and given the threads asked for so far.
      try {
        entry()->start();
        gModule = entry();
        if (gThreads >= 0) gModule->setThreadsPerPicture(gThreads);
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

TImage TImage::Read(const std::string& path) { return Module().read(path); }

TImage TImage::ReadBytes(const std::vector<std::uint8_t>& bytes) { return Module().readBytes(bytes); }

TImage TImage::MappedByLibvips(const TLevelMap& map) const { return Module().mappedByLibvips(*this, map); }

std::vector<std::uint8_t> TImage::Encode(TFileFormat format, int quality) const {
  return Module().encode(*this, format, quality);
}

std::optional<TFilePasses> TFilePasses::Open(const std::string& path) { return Module().open(path); }

std::array<std::vector<std::uint64_t>, 3> TFilePasses::Histograms() { return Module().histograms(*this); }

void TFilePasses::Mapped(const std::array<std::vector<std::uint16_t>, 3>& map,
                         const std::vector<std::uint16_t>* alphaMap, int outBits, TFileFormat format, int quality,
                         int fd) const {
  Module().mapped(*this, map, alphaMap, outBits, format, quality, fd);
}

void TFilePasses::CheckFile() const { Module().checkFile(*this); }

}  // namespace detint::formats
