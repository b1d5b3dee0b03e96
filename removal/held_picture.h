// A picture held whole, as a removal sees it: the pixels of a BMP picture, or a picture of 8- or
// 16-bit samples.
#pragma once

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
};

}  // namespace detint::removal
