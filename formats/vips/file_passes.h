// The passes of libvips over a picture file, or over the bytes of a stream: the picture read a
// few rows at a time, once to count its samples and once to write them corrected.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "formats/file_format.h"
#include "formats/picture_header.h"
#include "formats/sample_counts.h"
#include "formats/written_light.h"

namespace detint::formats {

class TVipsPasses;

// Called with each row of a picture, top first: its index and its samples, interleaved as the
// picture's header says (bands of 8 or 16 bits each, in the machine's byte order).
using TRowVisitor = std::function<void(int row, const void* samples)>;

// A rectangle of a picture's pixels: where it lies, and its samples as TRowVisitor's, the first
// row's at samples and each next row's stride bytes on.
struct TSampleRect {
  int left = 0, top = 0, width = 0, height = 0;
  const void* samples = nullptr;
  std::size_t stride = 0;
};
// Called with rectangles of a picture, in any order and on several threads at once.
using TRectVisitor = std::function<void(const TSampleRect& rect)>;

// A correcting pass, as WriteMapped is given it (alpha empty for no alpha map).
struct TMappedWrite {
  std::array<std::vector<std::uint16_t>, 3> map;
  std::vector<std::uint16_t> alpha;
  int outBits = 8;
  TFileFormat format = TFileFormat::Jpeg;
  int quality = 0;
  TWrittenLight written;

  bool operator==(const TMappedWrite&) const = default;
};

// The correcting pass that the samples counted so far would give, were they the whole picture's.
struct TGuessedWrite {
  std::shared_ptr<const TMappedWrite> write;  // null for none; the same object for counts that change nothing
  bool settled = false;  // no sample counted after these can change it (points at the ends of the scale)
};
// Called on a thread of libvips' as the counts grow, the last time with them complete.
using TWriteGuess = std::function<TGuessedWrite(const TSampleCounts& sofar)>;

// The passes over one picture file, as the program holds them: each call goes to the libvips
// module, which holds what the passes read (TVipsPasses). The counting pass decodes the file; a
// picture whose samples fit comfortably in the memory a picture may take (at most a quarter of the
// memory available, shared by the pictures read at once: TReadLimits) is decoded into memory and
// counted on the way, and held for the correcting pass, which would otherwise decode the file a
// second time. A larger picture is decoded from its file for each pass.
class TFilePasses {
 public:
  // The most bytes of samples held when the memory available is unknown.
  static constexpr std::uint64_t kHoldBytes = std::uint64_t{32} << 20;

  // The passes over the regular file open as fd, of format, as its first bytes showed (PNG, JPEG,
  // TIFF or WebP); nullopt for a format read whole (GIF), and for every format without libvips.
  // The passes keep a descriptor of their own: the file is never opened again. Throws EFormatError,
  // as ReadSampleRaster, for a picture detint does not read.
  static std::optional<TFilePasses> Open(int fd, TReadFormat format);
  // The same over the bytes of a stream read whole (standard input, a pipe): the compressed bytes
  // are held, never the decoded picture.
  static std::optional<TFilePasses> OpenBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                              TReadFormat format);

  // The passes the module opened, and the header they found.
  TFilePasses(std::shared_ptr<TVipsPasses> passes, TPictureHeader header)
      : passes_(std::move(passes)), header_(std::move(header)) {}

  const TPictureHeader& Header() const { return header_; }

  // Per colour channel, how many pixels hold each sample (256 entries for an 8-bit picture, 65536
  // for a 16-bit one); a grey picture's channel counted in all three, alpha ignored. Throws
  // EFormatError "cannot read the picture: ..." for a damaged file.
  // With guess, a held 8-bit picture read alone (TReadLimits::picturesAtOnce 1) may begin its
  // correcting pass into JPEG while it is counted, as guess gives it once it is settled or has not
  // changed over a 16th of the rows, and begin again as the counts change it: a WriteMapped of
  // exactly the pass last guessed then writes what that pass made, the same bytes, having
  // overlapped the decode.
  std::array<std::vector<std::uint64_t>, 3> Histograms(const TWriteGuess& guess = {});

  // The picture's colour channels through map (per channel, an entry for every sample of the
  // picture: 256 or 65536), a grey picture made RGB, the alpha channel through alphaMap when given
  // (identity otherwise), the metadata kept and the light declared as written says (a grey result
  // of equal channels written grey), written as format (not BMP) into the open file fd. The
  // result holds outBits (8 or 16) per sample; every map's values must fit. Throws EFormatError
  // "cannot write the picture: ..." when the file cannot be read or the result cannot be written;
  // libvips does not say which.
  void WriteMapped(const std::array<std::vector<std::uint16_t>, 3>& map, const std::vector<std::uint16_t>* alphaMap,
                   int outBits, TFileFormat format, int quality, int fd, const TWrittenLight& written = {}) const;

  // Visits every row of the picture, from the picture held when the counting pass held it, else
  // decoding the file, which it then holds as the counting pass does. Throws EFormatError "cannot
  // read the picture: ..." for a damaged file.
  void VisitRows(const TRowVisitor& visit) const;

  // Visits every pixel of the picture, in rectangles given on libvips' threads as they decode the
  // file, or from the picture held; the picture is held as the counting pass holds it, and a
  // larger one decoded without being held. False when libvips made some pixels more than once, so
  // that what visit added up is not the picture: VisitRows then reads it in order. What visit
  // throws stops the pass and is thrown again; else throws as VisitRows.
  bool VisitRects(const TRectVisitor& visit) const;

  // Decodes the whole file again, never the picture held: throws EFormatError "cannot read the
  // picture: ..." when the file is damaged.
  void CheckFile() const;

 private:
  std::shared_ptr<TVipsPasses> passes_;
  TPictureHeader header_;
};

}  // namespace detint::formats
