// The names and extensions of the picture formats, and the format of a file's first bytes.
#include "formats/file_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "formats/errors.h"

namespace detint::formats {

namespace {

// Tells picture formats apart by name and by first bytes, and answers what each can hold. A name
// goes through FormatOfName to ParseFormat, which looks the extension up in one table. Bytes go
// through ReadFormatOf, which asks FormatOfContent, then tries GIF, and only then has LooksLike
// put a name to the content for the error. The traits come from a second table indexed by the
// enum's value, so its rows must keep the enum's order.
struct TNamedFormat {
  const char* extension;
  TFileFormat format;
};

// Keys must be lower case, since ParseFormat lowers the text before comparing. Both spellings of
// JPEG and TIFF are accepted here, while the one written comes from kTraits.
constexpr TNamedFormat kExtensions[] = {
    {"bmp", TFileFormat::Bmp},  {"png", TFileFormat::Png},   {"jpg", TFileFormat::Jpeg},  {"jpeg", TFileFormat::Jpeg},
    {"tif", TFileFormat::Tiff}, {"tiff", TFileFormat::Tiff}, {"webp", TFileFormat::Webp},
};

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<TFileFormat> ParseFormat(const std::string& text) {
  // Drops one leading dot at most: ".JPG" becomes "jpg" and matches, "..jpg" becomes ".jpg" and
  // does not. Empty text matches no row.
  const std::string name = Lower(!text.empty() && text[0] == '.' ? text.substr(1) : text);
  for (const TNamedFormat& f : kExtensions) {
    if (name == f.extension) return f.format;
  }
  return std::nullopt;
}

std::optional<TFileFormat> FormatOfContent(const std::uint8_t* bytes, std::size_t size) {
  // The length is passed because some signatures hold zero bytes, where strlen would stop. The
  // size test comes first, so memcmp does not read past a short input.
  const auto startsWith = [&](std::size_t at, const char* signature, std::size_t length) {
    return size >= at + length && std::memcmp(bytes + at, signature, length) == 0;
  };
  if (startsWith(0, "BM", 2)) return TFileFormat::Bmp;
  if (startsWith(0, "\x89PNG\r\n\x1a\n", 8)) return TFileFormat::Png;
  if (startsWith(0, "\xff\xd8\xff", 3)) return TFileFormat::Jpeg;
  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  if (startsWith(0, "II*\0", 4) || startsWith(0, "MM\0*", 4) || startsWith(0, "II+\0", 4) || startsWith(0, "MM\0+", 4))
    return TFileFormat::Tiff;
  // Bytes 4 to 7 hold the RIFF chunk's size, which differs from file to file, so they are skipped.
  if (startsWith(0, "RIFF", 4) && startsWith(8, "WEBP", 4)) return TFileFormat::Webp;
  return std::nullopt;
}

namespace {

bool StartsWith(const std::uint8_t* bytes, std::size_t size, std::size_t at, std::string_view signature) {
  return size >= at + signature.size() && std::memcmp(bytes + at, signature.data(), signature.size()) == 0;
}

// What a start that is none of the formats detint reads looks like: the formats other programs
// (and other libvips loaders) would take, by the signatures their files start with.
std::string LooksLike(const std::uint8_t* bytes, std::size_t size) {
  using namespace std::literals;
  struct TSignature {
    std::size_t at;
    std::string_view bytes;
    const char* name;
  };
  // The first match wins. The sv suffix keeps zero bytes inside a signature, which a conversion
  // from a plain literal would cut off. The bare RIFF row can say "not WebP" only because
  // ReadFormatOf has tried FormatOfContent before.
  static const TSignature kSignatures[] = {
      {0, "%PDF"sv, "PDF"},
      {0, "%!PS"sv, "PostScript"},
      {0, "8BPS"sv, "PSD"},
      {0, "SIMPLE  ="sv, "FITS"},
      {0, "\x08\xf2\xa6\xb6"sv, "the VIPS format"},
      {0, "\xb6\xa6\xf2\x08"sv, "the VIPS format"},
      {0, "\0\0\0\x0cjP  \r\n\x87\n"sv, "JPEG 2000"},
      {0, "\xff\x4f\xff\x51"sv, "JPEG 2000"},
      {0, "\0\0\0\x0cJXL \r\n\x87\n"sv, "JPEG XL"},
      {0, "\xff\x0a"sv, "JPEG XL"},
      {4, "ftypheic"sv, "HEIF"},
      {4, "ftypheix"sv, "HEIF"},
      {4, "ftypmif1"sv, "HEIF"},
      {4, "ftypavif"sv, "AVIF"},
      {0, "\x76\x2f\x31\x01"sv, "OpenEXR"},
      {0, "MATLAB"sv, "MATLAB"},
      {0, "DDS "sv, "DDS"},
      {0, "SDPX"sv, "DPX"},
      {0, "XPDS"sv, "DPX"},
      {0, "id=ImageMagick"sv, "MIFF"},
      {0, "/* XPM */"sv, "XPM"},
      {0, "\x01\xda"sv, "SGI"},
      {0, "\0\0\1\0"sv, "ICO"},
      {0, "\0\0\2\0"sv, "CUR"},
      {0, "qoif"sv, "QOI"},
      {0, "RIFF"sv, "a RIFF file that is not WebP"},
      {0, "PK\3\4"sv, "a ZIP archive"},
      {0, "\x1f\x8b"sv, "gzip data"},
  };
  for (const TSignature& s : kSignatures) {
    if (StartsWith(bytes, size, s.at, s.bytes)) return s.name;
  }
  // The portable pixmaps: P1 to P7, PF and Pf, then white space.
  if (size >= 3 && bytes[0] == 'P' && std::strchr("1234567Ff", bytes[1]) != nullptr && bytes[1] != 0 &&
      std::isspace(bytes[2]) != 0)
    return "a portable pixmap (PPM, PGM, PBM or PFM)";
  // PCX: its manufacturer byte, a known version, run-length coding 0 or 1.
  if (size >= 3 && bytes[0] == 0x0a && bytes[1] <= 5 && bytes[2] <= 1) return "PCX";
  // Markup: an SVG picture when an <svg element shows in the bytes looked at.
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  // Skips white space and the bytes of a UTF-8 byte-order mark, so markup is known by its first
  // real character.
  const std::size_t first = text.find_first_not_of(" \t\r\n\xef\xbb\xbf");
  if (first != std::string_view::npos && text[first] == '<')
    return text.find("<svg") != std::string_view::npos ? "SVG" : "XML or HTML";
  return "";
}

}  // namespace

TReadFormat ReadFormatOf(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) throw EFormatError(Tr("empty file: no picture in it"));
  if (const auto format = FormatOfContent(bytes, size)) {
    switch (*format) {
      case TFileFormat::Bmp:
        return TReadFormat::Bmp;
      case TFileFormat::Png:
        return TReadFormat::Png;
      case TFileFormat::Jpeg:
        return TReadFormat::Jpeg;
      case TFileFormat::Tiff:
        return TReadFormat::Tiff;
      case TFileFormat::Webp:
        return TReadFormat::Webp;
    }
  }
  if (StartsWith(bytes, size, 0, "GIF87a") || StartsWith(bytes, size, 0, "GIF89a")) return TReadFormat::Gif;
  // The cap bounds the search for markup: an <svg that starts after the first 256 bytes is not
  // seen, and the file is called XML or HTML.
  const std::string kind = LooksLike(bytes, std::min(size, kProbeBytes));
  throw EFormatError(Tr("not a picture format detint reads: %1 (detint reads BMP, PNG, JPEG, TIFF, WebP and GIF)",
                        kind.empty() ? Tr("unknown content") : Tr("it looks like %1", kind)));
}

std::optional<TFileFormat> FormatOfName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  // The folders go first, so that a dot in one is not taken for an extension: "v1.2/scan" has none
  // and gives nullopt.
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;  // none, or a hidden file's name
  const std::string extension = base.substr(dot + 1);
  if (const auto format = ParseFormat(extension)) return format;
  // A name ending in a dot lands here too: "scan." has an empty extension, which ParseFormat does
  // not know.
  throw EFormatError(
      Tr("unknown picture format \".%1\" (write .bmp, .png, .jpg, .jpeg, .tif, .tiff or .webp)", extension));
}

namespace {

// What each format is called and holds, in the order of TFileFormat.
struct TFormatTraits {
  const char* name;
  const char* extension;
  bool deep;   // 16-bit samples
  bool alpha;  // an alpha channel
};
constexpr TFormatTraits kTraits[] = {
    {"BMP", "bmp", false, false}, {"PNG", "png", true, true},    {"JPEG", "jpg", false, false},
    {"TIFF", "tif", true, true},  {"WebP", "webp", false, true},
};

// Checks the number of rows, not their order: two swapped rows would compile and give each format
// the other's traits.
static_assert(std::size(kTraits) == static_cast<std::size_t>(TFileFormat::Webp) + 1, "a row for every format");

const TFormatTraits& TraitsOf(TFileFormat format) { return kTraits[static_cast<int>(format)]; }

}  // namespace

const char* ExtensionOf(TFileFormat format) { return TraitsOf(format).extension; }
const char* FormatName(TFileFormat format) { return TraitsOf(format).name; }
bool Holds16Bits(TFileFormat format) { return TraitsOf(format).deep; }
bool HoldsAlpha(TFileFormat format) { return TraitsOf(format).alpha; }

}  // namespace detint::formats
