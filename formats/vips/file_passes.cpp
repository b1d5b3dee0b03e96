// The passes of libvips over a picture file, as the program holds them: each call goes to the module.
#include "formats/vips/file_passes.h"

#include "formats/vips/vips_client.h"
#include "formats/vips/vips_module.h"

namespace detint::formats {

// Forwards each operation to the matching callable of VipsModule(), so no picture is decoded or
// written here. Open and OpenBytes take the source and yield a TFilePasses; the other methods hand
// the module the TVipsPasses behind passes_, which they dereference unchecked, so it must not be
// null.
std::optional<TFilePasses> TFilePasses::Open(int fd, TReadFormat format) { return VipsModule().open(fd, format); }

std::optional<TFilePasses> TFilePasses::OpenBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                  TReadFormat format) {
  return VipsModule().openBytes(std::move(bytes), format);
}

std::array<std::vector<std::uint64_t>, 3> TFilePasses::Histograms(const TWriteGuess& guess) {
  return VipsModule().histograms(*passes_, guess);
}

void TFilePasses::WriteMapped(const std::array<std::vector<std::uint16_t>, 3>& map,
                              const std::vector<std::uint16_t>* alphaMap, int outBits, TFileFormat format, int quality,
                              int fd, const TWrittenLight& written) const {
  VipsModule().writeMapped(*passes_, map, alphaMap, outBits, format, quality, fd, written);
}

// Const here protects the pointer, not the TVipsPasses it points to: copies of a TFilePasses share
// one, so a picture held during this call serves their later passes too.
void TFilePasses::VisitRows(const TRowVisitor& visit) const { VipsModule().visitRows(*passes_, visit); }

bool TFilePasses::VisitRects(const TRectVisitor& visit) const { return VipsModule().visitRects(*passes_, visit); }

void TFilePasses::CheckFile() const { VipsModule().checkFile(*passes_); }

}  // namespace detint::formats
