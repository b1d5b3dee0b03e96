// The passes of libvips over a picture file or a stream's bytes, in the module: what the program's
// TFilePasses stands for, reached through the module's table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "formats/file_format.h"
#include "formats/picture_header.h"
#include "formats/vips/file_passes.h"
#include "formats/written_light.h"

namespace detint::formats {

// Each call does what TFilePasses' call of the same name says.
class TEarlyWrites;

class TVipsPasses {
 public:
  static std::optional<TFilePasses> Open(int fd, TReadFormat format);
  static std::optional<TFilePasses> OpenBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                              TReadFormat format);

  std::array<std::vector<std::uint64_t>, 3> Histograms(const TWriteGuess& guess);
  void WriteMapped(const std::array<std::vector<std::uint16_t>, 3>& map, const std::vector<std::uint16_t>* alphaMap,
                   int outBits, TFileFormat format, int quality, int fd, const TWrittenLight& written = {}) const;
  void CheckFile() const;
  void VisitRows(const TRowVisitor& visit);
  bool VisitRects(const TRectVisitor& visit);

 private:
  TVipsPasses(std::shared_ptr<const int> fd, std::shared_ptr<const std::vector<std::uint8_t>> bytes, TReadFormat format,
              TPictureHeader header)
      : fd_(std::move(fd)), bytes_(std::move(bytes)), format_(format), header_(std::move(header)) {}
  // The program's handle on new passes.
  static TFilePasses Handle(TVipsPasses passes);

  std::shared_ptr<const int> fd_;  // the file's own descriptor, closed with the last copy; or null
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;  // a stream's bytes, when fd_ is null
  TReadFormat format_;
  TPictureHeader header_;
  std::shared_ptr<void> held_;           // the decoded picture, once counted, when it is held
  std::shared_ptr<TEarlyWrites> early_;  // the correcting passes begun while it was counted
};

}  // namespace detint::formats
