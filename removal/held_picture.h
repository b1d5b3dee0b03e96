// A picture held whole, as a removal sees it: the pixels of a BMP picture, or a picture of 8- or
// 16-bit samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colour/raster.h"
#include "formats/image.h"
#include "formats/picture_reader.h"
#include "picture/picture.h"

namespace detint::removal {

// Views, not copies: what they point at must outlive them. A picture of samples, where there is
// one, is the picture; the BMP picture is then only its colours.
struct THeldPicture {
  const TPicture* bmp = nullptr;
  const formats::TSampleImage* samples = nullptr;

  static THeldPicture Of(const formats::TWholePicture& whole) {
    return {whole.bmp ? &*whole.bmp : nullptr, whole.image ? &*whole.image : nullptr};
  }
  int Depth() const { return samples != nullptr ? samples->BitsPerSample() : 8; }
  const TRaster& Colours() const {
    if (samples != nullptr) return *samples;
    return *bmp;
  }
  // What a BMP picture never has: one grey channel, alpha, pages beyond the first, metadata.
  bool Grey() const { return samples != nullptr && samples->Grey(); }
  bool HasAlpha() const { return samples != nullptr && samples->HasAlpha(); }
  int Pages() const { return samples != nullptr ? samples->Pages() : 1; }
  std::vector<std::uint8_t> IccProfile() const {
    return samples != nullptr ? samples->IccProfile() : std::vector<std::uint8_t>();
  }
  std::vector<std::string> MetadataNames() const {
    return samples != nullptr ? samples->MetadataNames() : std::vector<std::string>();
  }
};

}  // namespace detint::removal
