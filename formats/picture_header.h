// What a picture file says of its picture before any sample is read.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/light_marks.h"

namespace detint::formats {

// The picture's size and samples as its file's header gives them: a reader fills it before it
// reads a row, so that a picture can be refused, or its route chosen, before it is decoded.
struct TPictureHeader {
  int width = 0, height = 0;
  int bands = 0;  // samples per pixel: the colour channels (1 grey, 3 RGB), then alpha if any
  int bits = 8;   // bits per sample: 8 or 16 (a BMP picture's colours, whatever its pixel format, as 8)
  bool grey = false, alpha = false;
  int pages = 1;                  // pages or frames in the file; only the first is read
  std::vector<std::uint8_t> icc;  // the ICC profile the file carries; empty when it has none
  TLightMarks lightMarks;         // what else the file declares of its light
};

}  // namespace detint::formats
