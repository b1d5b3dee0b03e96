// Reading the colour samples of a picture's rows.
#include "removal/colour_rows.h"

#include <cstddef>

namespace detint::removal {

namespace {

// Values are widened to 16 bits but not rescaled, so 8-bit levels stay 0..255. The step of bands
// skips any samples after the ones read, such as alpha. Grey repeats row[0], because row[1] would
// be alpha or the next pixel.
template <typename Sample>
void ReadInterleaved(const Sample* row, int count, int bands, bool grey, std::uint16_t* rgb) {
  for (int i = 0; i < count; ++i, row += bands, rgb += 3) {
    rgb[0] = row[0];
    rgb[1] = grey ? row[0] : row[1];
    rgb[2] = grey ? row[0] : row[2];
  }
}

}  // namespace

// The picture is kept by reference and its samples by raw pointer, so it must outlive this reader
// and keep its sample storage in place. For a bitmap both pointers stay null, which is how Read
// tells the kinds apart.
TColourRows::TColourRows(const formats::TPicture& picture)
    : picture_(picture), width_(picture.Width()), height_(picture.Height()) {
  if (const formats::TSampleRaster* samples = picture.Samples()) {
    bands_ = samples->Bands();
    grey_ = samples->Grey();
    if (samples->BitsPerSample() == 16) {
      samples16_ = samples->Samples16().data();
      maxLevel_ = 65535;
    } else {
      samples8_ = samples->Samples8().data();
    }
  }
}

void TColourRows::Read(int j, int left, int count, std::uint16_t* rgb) const {
  // Index of the run's first sample: with width 100, 4 bands, j 2 and left 5 it is (200 + 5) * 4 =
  // 820. The casts come before the products so that a large picture does not overflow int.
  const std::size_t first =
      (static_cast<std::size_t>(j) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(left)) *
      static_cast<std::size_t>(bands_);
  if (samples16_ != nullptr) return ReadInterleaved(samples16_ + first, count, bands_, grey_, rgb);
  if (samples8_ != nullptr) return ReadInterleaved(samples8_ + first, count, bands_, grey_, rgb);
  const TBitmap& bmp = *picture_.Bmp();
  if (bmp.BitsPerPixel() == 24) {
    // Blue, green, red in the file's row order.
    const int stored = bmp.TopDown() ? j : height_ - 1 - j;
    // In a bottom-up bitmap of height 10, row 0 is stored row 9.
    const std::uint8_t* p = bmp.Bits() + static_cast<std::size_t>(stored) * bmp.Stride() + std::size_t(left) * 3;
    for (int i = 0; i < count; ++i, p += 3, rgb += 3) {
      rgb[0] = p[2];
      rgb[1] = p[1];
      rgb[2] = p[0];
    }
    return;
  }
  for (int i = 0; i < count; ++i, rgb += 3) {
    const TColor c = bmp.Pixel(left + i, j);
    rgb[0] = static_cast<std::uint16_t>(RedOf(c));
    rgb[1] = static_cast<std::uint16_t>(GreenOf(c));
    rgb[2] = static_cast<std::uint16_t>(BlueOf(c));
  }
}

}  // namespace detint::removal
