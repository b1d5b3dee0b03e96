// The passes over a picture file that detint-cli corrects without holding it: the file read
// once to count its samples and once to write them corrected, each the fastest way that reads it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/file_format.h"
#include "formats/png/palette_png.h"
#include "formats/probe.h"
#include "formats/sample_raster.h"
#include "formats/tiff/plain_tiff.h"
#include "formats/vips/file_passes.h"
#include "formats/written_light.h"

namespace detint::formats {

// An uncompressed RGB TIFF is read where its samples lie and, corrected into a TIFF, copied with
// its samples mapped (TPlainTiff), without libvips. A palette PNG corrected into a PNG is read by
// libvips and copied with its colour table corrected (TPalettePng). Any other PNG, JPEG, TIFF or
// WebP file, and those two corrected into another format, goes through libvips (TFilePasses).
class TPasses {
 public:
  // The passes over the regular file the probe opened, or over the bytes of a stream it read;
  // nullopt for a format read whole (BMP, GIF). Throws EFormatError, as ReadSampleRaster, for a picture detint does
  // not read.
  static std::optional<TPasses> Open(const TProbe& probe);

  const TPictureHeader& Header() const;
  // As TFilePasses::Histograms; an uncompressed TIFF read by our own code makes no use of guess.
  std::array<std::vector<std::uint64_t>, 3> Histograms(const TWriteGuess& guess = {});
  // As TFilePasses::WriteMapped; a TIFF written from a TPlainTiff can also fail with EWriteError.
  void WriteMapped(const std::array<std::vector<std::uint16_t>, 3>& map, const std::vector<std::uint16_t>* alphaMap,
                   int outBits, TFileFormat format, int quality, int fd, const TWrittenLight& written = {});
  // As TFilePasses::VisitRows; an uncompressed TIFF read by our own code is decoded by libvips for it.
  void VisitRows(const TRowVisitor& visit);
  // As TFilePasses::VisitRects, as VisitRows reads an uncompressed TIFF.
  bool VisitRects(const TRectVisitor& visit);
  // As TFilePasses::CheckFile, through the way the picture was last read.
  void CheckFile() const;

 private:
  TPasses(std::optional<TOpenFile> file, TReadFormat format) : file_(std::move(file)), format_(format) {}
  // The passes of libvips, opened for a picture our own code reads.
  void OpenVips();
  std::optional<TOpenFile> file_;  // the file the probe opened; none for a stream
  TReadFormat format_;
  std::optional<TPlainTiff> plain_;
  std::optional<TPalettePng> palette_;
  std::optional<TFilePasses> vips_;
};

}  // namespace detint::formats
