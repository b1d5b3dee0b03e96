// PNG files with one eXIf chunk. libpng 1.6 writes the EXIF of a picture before its image data and
// again after it (png_write_end writes the chunks of the info it is given once more), which makes
// the file invalid: a PNG holds at most one eXIf chunk. The filter here passes a PNG file's bytes
// through as they are written, leaving out every eXIf chunk after the first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace detint::formats {

class TSingleExifFilter {
 public:
  // afterHeader: whole chunks written after the IHDR chunk (the light chunks of the picture).
  explicit TSingleExifFilter(std::vector<std::uint8_t> afterHeader = {}) : afterHeader_(std::move(afterHeader)) {}

  // Appends to out the bytes to keep of the next `size` bytes of the file.
  void Pass(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& out);

 private:
  std::size_t signatureLeft_ = 8;  // the signature passes as it is
  std::uint8_t header_[8] = {};    // a chunk's length and type, gathered before it is judged
  std::size_t headerHave_ = 0;
  std::uint64_t chunkLeft_ = 0;  // bytes of the current chunk's data and CRC still to come
  bool dropping_ = false;        // the current chunk is left out
  bool exifSeen_ = false;
  bool inHeader_ = false;  // the current chunk is IHDR, after which afterHeader_ goes
  std::vector<std::uint8_t> afterHeader_;
};

// The bytes of a whole PNG file with every eXIf chunk after the first left out, and afterHeader
// after its IHDR chunk.
std::vector<std::uint8_t> WithSingleExif(const std::vector<std::uint8_t>& png,
                                         std::vector<std::uint8_t> afterHeader = {});

}  // namespace detint::formats
