// PNG files with one eXIf chunk. libpng 1.6 writes the EXIF of a picture before its image data and
// again after it (png_write_end writes the chunks of the info it is given once more), which makes
// the file invalid: a PNG holds at most one eXIf chunk. The filter here passes a PNG file's bytes
// through as they are written, leaving out every eXIf chunk after the first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace detint::formats {

class TSingleExifFilter {
 public:
  // Appends to out the bytes to keep of the next `size` bytes of the file.
  void Pass(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& out);

 private:
  std::size_t signatureLeft_ = 8;  // the signature passes as it is
  std::uint8_t header_[8] = {};    // a chunk's length and type, gathered before it is judged
  std::size_t headerHave_ = 0;
  std::uint64_t chunkLeft_ = 0;  // bytes of the current chunk's data and CRC still to come
  bool dropping_ = false;        // the current chunk is left out
  bool exifSeen_ = false;
};

// The bytes of a whole PNG file with every eXIf chunk after the first left out.
std::vector<std::uint8_t> WithSingleExif(const std::vector<std::uint8_t>& png);

}  // namespace detint::formats
