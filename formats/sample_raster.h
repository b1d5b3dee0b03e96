// A picture in one of the formats other than BMP (PNG, JPEG, TIFF, WebP, GIF), as libvips reads and
// writes it (vips/vips_client.h): its samples and its file's metadata.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/raster.h"
#include "formats/light_marks.h"
#include "formats/written_light.h"

namespace detint::formats {

// A picture of samples: grey or RGB, with or without an alpha channel, 8 or 16 bits
// per sample, with the metadata of its file (ICC profile, EXIF, XMP and whatever else libvips
// keeps) carried to any picture made from it. The samples are held in memory, interleaved, top
// row first.
//
// As a raster it shows the colour channels of an 8-bit picture: a grey sample g reads as
// (g, g, g), and alpha is not part of the colour. A copy is an independent value.
class TSampleRaster : public TRaster {
 public:
  // An 8-bit picture of rows top first, bands samples per pixel (3: RGB, 4: RGB and alpha), no
  // metadata.
  static TSampleRaster FromSamples(int width, int height, int bands, std::vector<std::uint8_t> samples);

  int Width() const override;
  int Height() const override;
  int Bands() const;
  int BitsPerSample() const;  // 8 or 16
  bool Grey() const;          // one colour channel
  bool HasAlpha() const;      // a last band that is alpha
  int Pages() const;          // pages or frames in the file it was read from; only the first is read
  // The EXIF orientation of the file, 1 to 8 (1: the rows are seen as stored, top row first); the
  // samples stay as stored.
  int Orientation() const;
  // The ICC profile of the file it was read from; empty when it has none.
  const std::vector<std::uint8_t>& IccProfile() const;
  // What else the file declares of the light of its samples (PNG chunks, EXIF marking).
  const TLightMarks& LightMarks() const;
  // How the picture's file, when written, says the light it was corrected in; kept by pictures
  // made from this one.
  void SetWrittenLight(TWrittenLight light);
  // The names of the metadata the file held ("ICC profile", "EXIF", "XMP"), in that order.
  std::vector<std::string> MetadataNames() const;
  // The 8-bit samples, bands per pixel, rows top first; empty for a 16-bit picture.
  const std::vector<std::uint8_t>& Samples8() const;
  // The 16-bit samples, likewise; empty for an 8-bit picture.
  const std::vector<std::uint16_t>& Samples16() const;
  // The 16-bit samples taken out of the picture, which keeps its size and metadata: moved when no
  // other copy shares them, copied otherwise.
  std::vector<std::uint16_t> TakeSamples16();
  // Whether no other copy shares this picture's samples, so that taking them moves them.
  bool OwnsSamples() const;

  // A 16-bit picture of rows top first, bands samples per pixel (1 to 4, as FromSamples), no
  // metadata.
  static TSampleRaster FromSamples16(int width, int height, int bands, std::vector<std::uint16_t> samples);

  // This picture's size, metadata and alpha, with other 16-bit colour samples: RGB, with alpha
  // last when this picture has it (a grey picture's result is RGB). samples must fill the
  // picture; std::invalid_argument otherwise.
  TSampleRaster WithRgbSamples16(std::vector<std::uint16_t> samples) const;

  // A 16-bit picture reduced to 8 bits per sample, each sample s to the nearest level, s / 257
  // rounded (never a tie, 257 being odd); the metadata kept. An 8-bit picture is returned as it is.
  TSampleRaster Reduced8() const;

  // An RGB picture whose three colour channels are equal as a grey picture of its red one, alpha
  // and metadata kept (its grey profile then written with it); a grey picture as it is.
  TSampleRaster GreyOfEqualChannels() const;

  // The picture turned the right way up by its EXIF orientation (2..8 mirror, turn or both; a
  // picture of 5..8 comes out with width and height swapped), its orientation then 1; metadata and
  // alpha kept.
  TSampleRaster Upright() const;

  TColor Pixel(int i, int j) const override;
  void SetPixel(int i, int j, TColor color) override;  // on a grey picture, stores the red level
  TPoints LevelBounds() const override;

  // The picture with map applied to its colour channels: RGB (a grey picture becomes RGB with
  // three equal channels before the map), the alpha channel unchanged, the metadata kept.
  // 8-bit pictures only. A picture given up (std::move) whose samples no other copy shares, and
  // that is RGB already, is mapped where its samples lie, without a second picture.
  TSampleRaster Mapped(const TLevelMap& map) const&;
  TSampleRaster Mapped(const TLevelMap& map) &&;

  // What a picture holds; known to the formats library only.
  struct TState;

 private:
  friend struct TSampleRasterAccess;
  explicit TSampleRaster(std::shared_ptr<TState> state);
  TState& Own();  // the state, made this picture's own before a write

  std::shared_ptr<TState> state_;
};

}  // namespace detint::formats
