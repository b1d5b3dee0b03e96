// A picture of any format: what it holds, its colours as levels, and its forms for the writers.
#include "formats/picture.h"

#include <stdexcept>
#include <utility>

#include "colour/sample_level.h"
#include "picture/sizes.h"

namespace detint::formats {

namespace {

// Fills the rows of a 24-bit bottom-up picture from samples of type S, `bands` per pixel, the
// first one grey or the first three red, green, blue; level turns a sample into 0..255.
template <class S, class Level>
void FillRows(TBitmap& picture, const S* samples, int bands, bool grey, Level level) {
  // Widened before the row offsets are multiplied out, so they are computed in size_t and a large
  // picture does not overflow int.
  const std::size_t width = static_cast<std::size_t>(picture.Width());
  std::uint8_t* bits = picture.BitsToFill();
  // A grey picture takes all three colours from sample 0. Alpha, which follows the colours, is
  // never read: the step by bands passes over it, as with grey and alpha, where s moves 2 samples
  // a pixel.
  const int g = grey ? 0 : 1;
  const int b = grey ? 0 : 2;
  for (int j = 0; j < picture.Height(); ++j) {
    const S* s = samples + static_cast<std::size_t>(j) * width * bands;
    // Samples run from the top row down and the bitmap from the bottom row up, so in a picture 3
    // rows high, row j = 0 lands at 2 * Stride(). Starting each row from the stride also steps
    // over any padding.
    std::uint8_t* d = bits + static_cast<std::size_t>(picture.Height() - 1 - j) * picture.Stride();
    for (std::size_t i = 0; i < width; ++i, s += bands, d += 3) {
      // A 24-bit BMP pixel is stored blue first, then green, then red.
      d[0] = level(s[b]);
      d[1] = level(s[g]);
      d[2] = level(s[0]);
    }
  }
}

// A picture of samples' colours as a 24-bit BMP picture: a grey sample spread over the three
// channels, a 16-bit sample s as the level s / 257 rounded (never a tie, 257 being odd), alpha left out.
TBitmap ColoursOf(const TSampleRaster& image, TBitmap::TStorage&& storage) {
  TBitmapFormat format;
  format.width = image.Width();
  format.height = image.Height();
  format.bitsPerPixel = 24;
  TBitmap picture(std::move(format), std::move(storage));
  // With no pixels there is nothing to fill, and no pointer into empty storage is asked for.
  if (image.Width() == 0 || image.Height() == 0) return picture;
  if (image.BitsPerSample() == 16) {
    // Near the bottom of the range, 128 / 257 is just under a half and gives level 0, while 129 /
    // 257 is just over and gives 1; 65535 gives 255.
    FillRows(picture, image.Samples16().data(), image.Bands(), image.Grey(),
             [](std::uint16_t s) { return static_cast<std::uint8_t>(LevelOfSample16(s)); });
  } else {
    FillRows(picture, image.Samples8().data(), image.Bands(), image.Grey(), [](std::uint8_t s) { return s; });
  }
  return picture;
}

// A BMP picture's colours as an 8-bit RGB picture of samples.
TSampleRaster SamplesOf(const TBitmap& picture) {
  const int w = picture.Width();
  const int h = picture.Height();
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  std::uint8_t* s = samples.data();
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      // Pixel gives the colour whatever the picture's pixel format, so a palette or 16-bit BMP
      // needs no case of its own here.
      const TColor c = picture.Pixel(i, j);
      *s++ = static_cast<std::uint8_t>(RedOf(c));
      *s++ = static_cast<std::uint8_t>(GreenOf(c));
      *s++ = static_cast<std::uint8_t>(BlueOf(c));
    }
  }
  return TSampleRaster::FromSamples(w, h, 3, std::move(samples));
}

const TBitmap& EmptyPicture() {
  // Static, because Colours() returns a reference that must outlive the call; every picture whose
  // colours are not made yet shares it.
  static const TBitmap empty;
  return empty;
}

}  // namespace

TPicture::TPicture(TBitmap bmp) : held_(std::move(bmp)) {}
TPicture::TPicture(TSampleRaster samples) : held_(std::move(samples)) {}

int TPicture::Width() const {
  return std::visit([](const auto& p) { return p.Width(); }, held_);
}

int TPicture::Height() const {
  return std::visit([](const auto& p) { return p.Height(); }, held_);
}

int TPicture::BitsPerSample() const { return Samples() != nullptr ? Samples()->BitsPerSample() : 8; }
bool TPicture::Grey() const { return Samples() != nullptr && Samples()->Grey(); }
bool TPicture::HasAlpha() const { return Samples() != nullptr && Samples()->HasAlpha(); }
int TPicture::Pages() const { return Samples() != nullptr ? Samples()->Pages() : 1; }
int TPicture::Orientation() const { return Samples() != nullptr ? Samples()->Orientation() : 1; }

std::vector<std::uint8_t> TPicture::IccProfile() const {
  return Samples() != nullptr ? Samples()->IccProfile() : std::vector<std::uint8_t>();
}

TDeclaredLight TPicture::DeclaredLight() const {
  if (Samples() == nullptr) return {};
  return {Samples()->IccProfile(), Samples()->LightMarks()};
}

std::vector<std::string> TPicture::MetadataNames() const {
  return Samples() != nullptr ? Samples()->MetadataNames() : std::vector<std::string>();
}

const TBitmap& TPicture::Colours() const {
  // Nothing is converted here: for a picture of samples, call MakeColours first, or the result is
  // a 0 x 0 picture and not an error.
  if (const TBitmap* bmp = Bmp()) return *bmp;
  return colours_ ? *colours_ : EmptyPicture();
}

std::size_t TPicture::ColourBytes() const {
  if (Bmp() != nullptr) return 0;
  // Multiplied in 64 bits, since the bytes of a large picture can exceed an int.
  return static_cast<std::size_t>(RowStride(static_cast<std::uint64_t>(Width()), 24) *
                                  static_cast<std::uint64_t>(Height()));
}

void TPicture::MakeColours(TBitmap::TStorage&& storage) {
  // For a BMP picture the storage is left with the caller, as std::move alone moves nothing. For
  // samples, a repeated call replaces the colours made before.
  if (const TSampleRaster* samples = Samples()) colours_ = ColoursOf(*samples, std::move(storage));
}

const TRaster& TPicture::Levels() const {
  if (const TBitmap* bmp = Bmp()) return *bmp;
  // The picture holds one kind or the other, so past the check for a BMP picture Samples() is not
  // null.
  const TSampleRaster& samples = *Samples();
  if (samples.BitsPerSample() != 8) throw std::logic_error("a 16-bit picture read as 8-bit colours");
  return samples;
}

TSampleRaster TPicture::AsSamples() const {
  if (const TSampleRaster* samples = Samples()) return *samples;
  return SamplesOf(*Bmp());
}

TBitmap TPicture::AsBmp() const {
  if (const TBitmap* bmp = Bmp()) return *bmp;
  // Colours already made are reused; otherwise they are converted for this call alone and not
  // kept, so each further call converts again.
  if (colours_) return *colours_;
  return ColoursOf(*Samples(), TBitmap::TStorage());
}

TDropped TPicture::DroppedBy(TFileFormat format) const {
  // Qualified, because the member of the same name hides the free function.
  if (const TSampleRaster* samples = Samples()) return formats::DroppedBy(*samples, format);
  return TDropped{};
}

TPicture TPicture::GreyOfEqualChannels() && {
  // The result is a new picture without made colours, so MakeColours has to be called again before
  // Colours() is of use.
  if (const TSampleRaster* samples = Samples()) return TPicture(samples->GreyOfEqualChannels());
  return std::move(*this);
}

TPicture TPicture::Upright() && {
  // Orientation 1 is upright already; such a picture is moved on as it is, keeping any colours
  // already made, where a turned one starts without them.
  if (const TSampleRaster* samples = Samples(); samples != nullptr && samples->Orientation() > 1)
    return TPicture(samples->Upright());
  return std::move(*this);
}

void TPicture::SetWrittenLight(TWrittenLight light) {
  // Samples() gives only a const pointer, so the variant is asked directly for one that can be
  // changed. For a BMP picture the light is dropped silently.
  if (auto* samples = std::get_if<TSampleRaster>(&held_)) samples->SetWrittenLight(std::move(light));
}

TPicture TPicture::ForFormat(TFileFormat format) && {
  if (const TSampleRaster* samples = Samples()) {
    // Only this case makes a new picture, and with it loses the made colours; 8-bit samples, or
    // 16-bit ones for a format that holds them, pass through with theirs.
    if (samples->BitsPerSample() == 16 && !Holds16Bits(format)) return TPicture(samples->Reduced8());
  }
  return std::move(*this);
}

}  // namespace detint::formats
