// Writes the sample picture as a BMP file: the clean scene under the sample's overlay.
#include <cstdio>
#include <exception>

#include "picture/bitmap.h"
#include "picture/bmp_writer.h"
#include "resources/sample_scene.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT.bmp\n");
    return 2;
  }
  try {
    detint::TBitmap sample(detint::kSampleWidth, detint::kSampleHeight, 24);
    detint::PaintCleanScene(sample);
    detint::ApplySampleOverlay(sample);
    detint::SaveBmp(sample, argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample: %s\n", e.what());
    return 1;
  }
  return 0;
}
