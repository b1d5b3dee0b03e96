// The one picture every reader gives and every writer takes, whatever the format of its file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "colour/raster.h"
#include "formats/dropped.h"
#include "formats/file_format.h"
#include "formats/light_marks.h"
#include "formats/sample_raster.h"
#include "formats/written_light.h"
#include "picture/bitmap.h"

namespace detint::formats {

// A BMP picture keeps its own pixels, with its pixel format, colour table and header values, so
// that it is written back in its own format and a write into it stores the closest colour the
// format holds (OpenImageIO hangs such facts on the one image description every format fills). Any other
// picture holds its samples (8 or 16 bits, grey or RGB, alpha) and its file's metadata. Callers ask
// the picture what they need; only the formats library and the removal reach its own storage.
// A copy is an independent value; copies share their storage until one is written.
class TPicture {
 public:
  // The empty BMP picture, 0 x 0.
  TPicture() = default;
  TPicture(TBitmap bmp);            // NOLINT(google-explicit-constructor): a BMP picture is a picture
  TPicture(TSampleRaster samples);  // NOLINT(google-explicit-constructor): so are samples

  int Width() const;
  int Height() const;
  int BitsPerSample() const;                       // 8 or 16; a BMP picture's colours are 8
  bool Grey() const;                               // one colour channel
  bool HasAlpha() const;                           // an alpha channel, kept through every removal
  int Pages() const;                               // pages or frames in the file; only the first is read
  int Orientation() const;                         // EXIF orientation 1 to 8; 1 for a BMP picture
  std::vector<std::uint8_t> IccProfile() const;    // empty when the file had none
  std::vector<std::string> MetadataNames() const;  // "ICC profile", "EXIF", "XMP" as the file held them
  TDeclaredLight DeclaredLight() const;            // every declaration of its light; none for BMP

  // Its colours as levels 0..255 for everything that works on levels (a 16-bit sample s as s / 257
  // rounded, alpha left out): a BMP picture itself, a picture of samples as the 24-bit picture
  // MakeColours made, or an empty picture before.
  const TBitmap& Colours() const;
  // Whether Colours() is a picture made from the samples rather than the picture itself.
  bool ColoursMade() const { return colours_.has_value(); }
  // The bytes the colours of a picture of samples take (0 for a BMP picture, which is its own).
  std::size_t ColourBytes() const;
  // Makes the colours of a picture of samples, in storage from TBitmap::ReadyStorage where it has
  // their size; a BMP picture has them already.
  void MakeColours(TBitmap::TStorage&& storage = {});

  // Its colours as an 8-bit raster: a BMP picture or an 8-bit picture of samples, as held.
  // std::logic_error for a 16-bit picture, whose levels are not its samples.
  const TRaster& Levels() const;
  // The picture as samples: its own, or a BMP picture's colours as an 8-bit RGB picture.
  TSampleRaster AsSamples() const;
  // The picture as a BMP picture: its own, or a 24-bit picture of its colours.
  TBitmap AsBmp() const;

  // What writing it as format drops, and the picture as that format holds it (16-bit samples
  // reduced to 8 bits for a format without them).
  TDropped DroppedBy(TFileFormat format) const;
  TPicture ForFormat(TFileFormat format) &&;

  // A picture of samples as TSampleRaster::GreyOfEqualChannels and Upright give it; a BMP picture
  // as it is.
  TPicture GreyOfEqualChannels() &&;
  TPicture Upright() &&;
  // How the picture's file, when written, says the light it was corrected in (a picture of samples).
  void SetWrittenLight(TWrittenLight light);

  // The picture in its own storage, for the codecs and the removal; null for the other kind.
  const TBitmap* Bmp() const { return std::get_if<TBitmap>(&held_); }
  TBitmap* Bmp() { return std::get_if<TBitmap>(&held_); }
  const TSampleRaster* Samples() const { return std::get_if<TSampleRaster>(&held_); }

 private:
  std::variant<TBitmap, TSampleRaster> held_;
  std::optional<TBitmap> colours_;  // of a picture of samples, once made
};

}  // namespace detint::formats
