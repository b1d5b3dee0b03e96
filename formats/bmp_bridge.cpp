// Between our BMP pictures and the pictures of the other formats.
#include "formats/bmp_bridge.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "formats/file_format.h"

namespace detint::formats {

TSampleImage ImageOf(const TPicture& picture) {
  const int w = picture.Width();
  const int h = picture.Height();
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  std::uint8_t* s = samples.data();
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const TColor c = picture.Pixel(i, j);
      *s++ = static_cast<std::uint8_t>(RedOf(c));
      *s++ = static_cast<std::uint8_t>(GreenOf(c));
      *s++ = static_cast<std::uint8_t>(BlueOf(c));
    }
  }
  return TSampleImage::FromSamples(w, h, 3, std::move(samples));
}

namespace {

// Fills the rows of a 24-bit bottom-up picture from samples of type S, `bands` per pixel, the
// first one grey or the first three red, green, blue; level turns a sample into 0..255.
template <class S, class Level>
void FillRows(TPicture& picture, const S* samples, int bands, bool grey, Level level) {
  const std::size_t width = static_cast<std::size_t>(picture.Width());
  std::uint8_t* bits = picture.BitsToFill();
  const int g = grey ? 0 : 1;
  const int b = grey ? 0 : 2;
  for (int j = 0; j < picture.Height(); ++j) {
    const S* s = samples + static_cast<std::size_t>(j) * width * bands;
    std::uint8_t* d = bits + static_cast<std::size_t>(picture.Height() - 1 - j) * picture.Stride();
    for (std::size_t i = 0; i < width; ++i, s += bands, d += 3) {
      d[0] = level(s[b]);
      d[1] = level(s[g]);
      d[2] = level(s[0]);
    }
  }
}

}  // namespace

TPicture PictureOf(const TSampleImage& image) { return PictureOf(image, TPicture::TStorage()); }

TPicture PictureOf(const TSampleImage& image, TPicture::TStorage&& storage) {
  TPictureFormat format;
  format.width = image.Width();
  format.height = image.Height();
  format.bitsPerPixel = 24;
  TPicture picture(std::move(format), std::move(storage));
  if (image.Width() == 0 || image.Height() == 0) return picture;
  if (image.BitsPerSample() == 16) {
    FillRows(picture, image.Samples16().data(), image.Bands(), image.Grey(),
             [](std::uint16_t s) { return static_cast<std::uint8_t>((s + 128) / 257); });
  } else {
    FillRows(picture, image.Samples8().data(), image.Bands(), image.Grey(), [](std::uint8_t s) { return s; });
  }
  return picture;
}

}  // namespace detint::formats
