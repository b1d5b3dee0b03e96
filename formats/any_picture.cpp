// A picture of any format: what it holds, its colours as levels, and its forms for the writers.
#include "formats/any_picture.h"

#include <stdexcept>
#include <utility>

#include "colour/sample_level.h"
#include "picture/sizes.h"

namespace detint::formats {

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

// A picture of samples' colours as a 24-bit BMP picture: a grey sample spread over the three
// channels, a 16-bit sample s as the level s / 257 rounded (never a tie, 257 being odd), alpha left out.
TPicture ColoursOf(const TSampleImage& image, TPicture::TStorage&& storage) {
  TPictureFormat format;
  format.width = image.Width();
  format.height = image.Height();
  format.bitsPerPixel = 24;
  TPicture picture(std::move(format), std::move(storage));
  if (image.Width() == 0 || image.Height() == 0) return picture;
  if (image.BitsPerSample() == 16) {
    FillRows(picture, image.Samples16().data(), image.Bands(), image.Grey(),
             [](std::uint16_t s) { return static_cast<std::uint8_t>(LevelOfSample16(s)); });
  } else {
    FillRows(picture, image.Samples8().data(), image.Bands(), image.Grey(), [](std::uint8_t s) { return s; });
  }
  return picture;
}

// A BMP picture's colours as an 8-bit RGB picture of samples.
TSampleImage SamplesOf(const TPicture& picture) {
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

const TPicture& EmptyPicture() {
  static const TPicture empty;
  return empty;
}

}  // namespace

TAnyPicture::TAnyPicture(TPicture bmp) : held_(std::move(bmp)) {}
TAnyPicture::TAnyPicture(TSampleImage samples) : held_(std::move(samples)) {}

int TAnyPicture::Width() const {
  return std::visit([](const auto& p) { return p.Width(); }, held_);
}

int TAnyPicture::Height() const {
  return std::visit([](const auto& p) { return p.Height(); }, held_);
}

int TAnyPicture::BitsPerSample() const { return Samples() != nullptr ? Samples()->BitsPerSample() : 8; }
bool TAnyPicture::Grey() const { return Samples() != nullptr && Samples()->Grey(); }
bool TAnyPicture::HasAlpha() const { return Samples() != nullptr && Samples()->HasAlpha(); }
int TAnyPicture::Pages() const { return Samples() != nullptr ? Samples()->Pages() : 1; }

std::vector<std::uint8_t> TAnyPicture::IccProfile() const {
  return Samples() != nullptr ? Samples()->IccProfile() : std::vector<std::uint8_t>();
}

std::vector<std::string> TAnyPicture::MetadataNames() const {
  return Samples() != nullptr ? Samples()->MetadataNames() : std::vector<std::string>();
}

const TPicture& TAnyPicture::Colours() const {
  if (const TPicture* bmp = Bmp()) return *bmp;
  return colours_ ? *colours_ : EmptyPicture();
}

std::size_t TAnyPicture::ColourBytes() const {
  if (Bmp() != nullptr) return 0;
  return static_cast<std::size_t>(RowStride(static_cast<std::uint64_t>(Width()), 24) *
                                  static_cast<std::uint64_t>(Height()));
}

void TAnyPicture::MakeColours(TPicture::TStorage&& storage) {
  if (const TSampleImage* samples = Samples()) colours_ = ColoursOf(*samples, std::move(storage));
}

const TRaster& TAnyPicture::Levels() const {
  if (const TPicture* bmp = Bmp()) return *bmp;
  const TSampleImage& samples = *Samples();
  if (samples.BitsPerSample() != 8) throw std::logic_error("a 16-bit picture read as 8-bit colours");
  return samples;
}

TSampleImage TAnyPicture::AsSamples() const {
  if (const TSampleImage* samples = Samples()) return *samples;
  return SamplesOf(*Bmp());
}

TPicture TAnyPicture::AsBmp() const {
  if (const TPicture* bmp = Bmp()) return *bmp;
  if (colours_) return *colours_;
  return ColoursOf(*Samples(), TPicture::TStorage());
}

TDropped TAnyPicture::DroppedBy(TFileFormat format) const {
  if (const TSampleImage* samples = Samples()) return formats::DroppedBy(*samples, format);
  return TDropped{};
}

TAnyPicture TAnyPicture::ForFormat(TFileFormat format) && {
  if (const TSampleImage* samples = Samples()) {
    if (samples->BitsPerSample() == 16 && !Holds16Bits(format)) return TAnyPicture(samples->Reduced8());
  }
  return std::move(*this);
}

}  // namespace detint::formats
