// Uncompressed RGB TIFF files, corrected without decoding: the samples lie in the file as they
// are, so the corrected file is a copy of the original with its samples mapped where they lie.
// Every other byte (tags, profiles, EXIF, XMP, whatever the writer kept) comes through as it was,
// and no library is needed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/open_file.h"
#include "formats/picture_header.h"

namespace detint::formats {

class TPlainTiff {
 public:
  // The picture of the TIFF file at path when it is one of these: a single picture (one
  // directory, no sub-pictures), RGB of 8 or 16 unsigned bits per sample, with or without an
  // unassociated alpha sample, pixels interleaved in strips that are stored uncompressed, lie
  // wholly in the file and share no byte with one another or with the directories. nullopt for
  // any other file, which goes through libvips instead.
  static std::optional<TPlainTiff> Open(const std::string& path);
  // The same, for the file already open as file, named path.
  static std::optional<TPlainTiff> Open(TOpenFile file, const std::string& path);

  const TPictureHeader& Header() const { return header_; }

  // Per colour channel, how many pixels hold each sample (256 entries for 8 bits, 65536 for 16),
  // alpha ignored. Throws EFormatError "cannot read the picture: ..." when the file has changed
  // and ends early.
  std::array<std::vector<std::uint64_t>, 3> Histograms() const;

  // Writes the file into the open file fd with every colour sample s of channel c replaced by
  // map[c][s] (an entry for every sample: 256 or 65536; every value fits the sample's bits), the
  // alpha samples and all other bytes unchanged. Throws EFormatError "cannot read the picture:
  // ..." when the file ends early, and EWriteError when fd cannot be written.
  void WriteMapped(const std::array<std::vector<std::uint16_t>, 3>& map, int fd) const;

  // Opens the file again: throws EFormatError "cannot read the picture: ..." when it is no longer
  // the picture it was.
  void CheckFile() const;

 private:
  // A stretch of the file that holds whole pixels.
  struct TRun {
    std::uint64_t offset;
    std::uint64_t length;
  };

  TPlainTiff(std::string path, TOpenFile file) : path_(std::move(path)), file_(std::move(file)) {}
  int SampleBytes() const { return header_.bits / 8; }
  int PixelBytes() const { return header_.bands * SampleBytes(); }

  std::string path_;
  TOpenFile file_;
  TPictureHeader header_;
  bool littleEndian_ = true;
  std::vector<TRun> runs_;  // the picture's samples, in the order of the file
};

}  // namespace detint::formats
