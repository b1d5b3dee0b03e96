// What a picture file declares of the light its samples are in, besides an ICC profile: a PNG
// file's sRGB, gAMA and cHRM chunks, and the EXIF marking of Adobe RGB (DCF's option file).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"

namespace detint::formats {

// The ranks of the declarations, in their order of precedence after an ICC profile.
enum class TMarkRank { PngSrgb = 1, PngGama = 2, ExifAdobeRgb = 3, None = 4 };

// A declaration the file holds but that cannot be used (a gAMA of 0, a truncated cHRM chunk, an
// EXIF block that cannot be read): said as a warning when the light falls past it.
struct TMarkFault {
  TMarkRank rank;
  std::string text;    // "the PNG gAMA chunk gives a gamma of 0"
  TText message = {};  // the same as a message to be said in the user's language; none for a plain text

  static TMarkFault Of(TMarkRank rank, TText message) { return {rank, English(message), std::move(message)}; }
  // The fault as a message: its own where it has one, else its text.
  TText Said() const { return message.Id() != nullptr ? message : TText::Literal(text); }
  bool operator==(const TMarkFault& other) const { return rank == other.rank && text == other.text; }
};

struct TLightMarks {
  std::optional<int> pngSrgb;                           // the sRGB chunk's rendering intent, 0..3
  std::optional<std::uint32_t> pngGama;                 // the gAMA chunk: the file gamma × 100000, usable
  std::optional<std::array<std::uint32_t, 8>> pngChrm;  // cHRM: white, red, green, blue x and y × 100000
  bool exifAdobeRgb = false;  // EXIF ColorSpace 65535 (uncalibrated) with interoperability index "R03"
  std::vector<TMarkFault> faults;

  bool operator==(const TLightMarks&) const = default;
};

// Every declaration of a picture's light: its ICC profile (empty for none), then the marks.
struct TDeclaredLight {
  std::vector<std::uint8_t> icc;
  TLightMarks marks;
};

}  // namespace detint::formats
