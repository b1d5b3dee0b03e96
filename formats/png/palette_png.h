// PNG files of indexed colour (a palette), corrected through their colour table: every pixel of
// such a file is an index into its PLTE chunk, so the corrected file is a copy of the original with
// the colours of that table corrected and the chunk's CRC made anew. The indices, the transparency
// of each entry and every other chunk come through as they were: the file keeps its format, its
// size and its metadata, and every pixel shows exactly its corrected colour.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/open_file.h"

namespace detint::formats {

class TPalettePng {
 public:
  // The PNG file at path when it is indexed colour (colour type 3, 1 to 8 bits per index) with
  // one colour table before its image data, and chunks up to IEND that all lie within the file
  // with the right CRC; nullopt for any other file. The picture itself is read by libvips, which
  // checks the rest.
  static std::optional<TPalettePng> Open(const std::string& path);
  // The same, for the file already open as file.
  static std::optional<TPalettePng> Open(TOpenFile file);

  // Writes the file into the open file fd with each colour (r, g, b) of the table replaced by
  // (map[0][r], map[1][g], map[2][b]) (256 entries each, values up to 255), every other byte
  // unchanged. Throws EFormatError "cannot read the picture: ..." when the file has changed or
  // ends early, and EWriteError when fd cannot be written.
  void WriteMapped(const std::array<std::vector<std::uint16_t>, 3>& map, int fd) const;

 private:
  explicit TPalettePng(TOpenFile file) : file_(std::move(file)) {}

  TOpenFile file_;
  std::uint64_t paletteOffset_ = 0;  // where the PLTE chunk starts (its length field)
  std::uint32_t paletteBytes_ = 0;   // the length of its data: 3 bytes an entry
};

}  // namespace detint::formats
