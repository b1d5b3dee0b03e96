// The parts of TImage that need no library: names of formats, pixels, detection and the level map.
#include "formats/image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "formats/image_state.h"

namespace detint::formats {

namespace {

// Keeps a picture as a TImage over a state that several pictures may share, and holds the checks
// made on names, first bytes and sizes. Changes go through Own, which copies a shared state first,
// or through the rvalue Mapped, which tests for sharing itself. Samples lie interleaved, row by
// row, in samples8 or samples16 as bits tells, and the 8-bit methods throw for a 16-bit picture,
// which Reduced8 converts. New states come from NewState, or from Unfilled when the picture keeps
// another's metadata.
struct TNamedFormat {
  const char* extension;
  TFileFormat format;
};

constexpr TNamedFormat kExtensions[] = {
    {"bmp", TFileFormat::Bmp},  {"png", TFileFormat::Png},   {"jpg", TFileFormat::Jpeg},  {"jpeg", TFileFormat::Jpeg},
    {"tif", TFileFormat::Tiff}, {"tiff", TFileFormat::Tiff}, {"webp", TFileFormat::Webp},
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<TFileFormat> ParseFormat(const std::string& text) {
  // Lowering comes after the dot is cut, so ".TIFF" is compared as "tiff". The match is on the
  // whole text: "jpg2" finds nothing.
  const std::string name = Lower(!text.empty() && text[0] == '.' ? text.substr(1) : text);
  for (const TNamedFormat& f : kExtensions) {
    if (name == f.extension) return f.format;
  }
  return std::nullopt;
}

std::optional<TFileFormat> FormatOfContent(const std::uint8_t* bytes, std::size_t size) {
  const auto startsWith = [&](std::size_t at, const char* signature, std::size_t length) {
    // An input shorter than the signature fails here before memcmp runs, so any size may be
    // passed, 0 included.
    return size >= at + length && std::memcmp(bytes + at, signature, length) == 0;
  };
  if (startsWith(0, "BM", 2)) return TFileFormat::Bmp;
  if (startsWith(0, "\x89PNG\r\n\x1a\n", 8)) return TFileFormat::Png;
  if (startsWith(0, "\xff\xd8\xff", 3)) return TFileFormat::Jpeg;
  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  if (startsWith(0, "II*\0", 4) || startsWith(0, "MM\0*", 4) || startsWith(0, "II+\0", 4) || startsWith(0, "MM\0+", 4))
    return TFileFormat::Tiff;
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
    // The offset of the signature: 4 for the HEIF and AVIF rows, whose files start with a 4-byte
    // box size that varies.
    std::size_t at;
    std::string_view bytes;
    const char* name;
  };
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
  // npos means that the bytes are all white space or byte-order mark, or that there are none. The
  // test below must come before text[first] is read.
  const std::size_t first = text.find_first_not_of(" \t\r\n\xef\xbb\xbf");
  if (first != std::string_view::npos && text[first] == '<')
    return text.find("<svg") != std::string_view::npos ? "SVG" : "XML or HTML";
  // Empty stands for content that matched nothing; ReadFormatOf turns it into "unknown content".
  return "";
}

}  // namespace

TReadFormat ReadFormatOf(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) throw EFormatError("empty file: no picture in it");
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
  // GIF is tested apart because TFileFormat lists only formats that can be written, so
  // FormatOfContent has no value to return for it.
  if (StartsWith(bytes, size, 0, "GIF87a") || StartsWith(bytes, size, 0, "GIF89a")) return TReadFormat::Gif;
  const std::string kind = LooksLike(bytes, std::min(size, kProbeBytes));
  throw EFormatError("not a picture format detint reads: " +
                     (kind.empty() ? std::string("unknown content") : "it looks like " + kind) +
                     " (detint reads BMP, PNG, JPEG, TIFF, WebP and GIF)");
}

namespace {

// A size in bytes for people: MiB below a GiB, GiB above, with one decimal.
std::string SizeText(std::uint64_t bytes) {
  char text[32];
  // Dividing as double keeps the fraction: 1610612736 bytes are 1536 MiB, written as "1.5 GiB".
  const double mib = static_cast<double>(bytes) / (1 << 20);
  if (mib < 1024)
    std::snprintf(text, sizeof text, "%.1f MiB", mib);
  else
    std::snprintf(text, sizeof text, "%.1f GiB", mib / 1024);
  return text;
}

}  // namespace

// Throws EFormatError when a picture has too many pixels or, if it is to be read whole, needs more
// memory than there is. It works from the sizes alone, so it can run before any samples are
// allocated. Exactly maxPixels is still allowed.
void CheckPictureSize(std::uint64_t width, std::uint64_t height, std::uint64_t heldBytes, bool whole,
                      const TReadLimits& limits) {
  const std::string size = "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
  // Both sides of a header are below 2^32, so their product fits.
  if (width * height > limits.maxPixels) {
    throw EFormatError(size + ", more than the " + std::to_string(limits.maxPixels) +
                       " pixels a picture may have (--max-pixels)");
  }
  // A picture not read whole is held to the pixel limit only, and so is one whose limits bring no
  // way to ask for the memory.
  if (!whole || limits.availableMemory == nullptr) return;
  const std::uint64_t available = limits.availableMemory();
  // 0 from availableMemory switches this check off instead of refusing every picture.
  if (available != 0 && heldBytes > available) {
    throw EFormatError(size + ": read whole it takes " + SizeText(heldBytes) + " of memory, more than the " +
                       SizeText(available) + " available");
  }
}

std::optional<TFileFormat> FormatOfName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  // The dot is looked for in the last path part only: "a.b/scan" and ".png" both give nullopt,
  // while "scan.PNG" goes on to ParseFormat.
  if (dot == std::string::npos || dot == 0) return std::nullopt;  // none, or a hidden file's name
  const std::string extension = base.substr(dot + 1);
  if (const auto format = ParseFormat(extension)) return format;
  throw EFormatError("unknown picture format \"." + extension +
                     "\" (write .bmp, .png, .jpg, .jpeg, .tif, .tiff or .webp)");
}

const char* ExtensionOf(TFileFormat format) {
  switch (format) {
    case TFileFormat::Bmp:
      return "bmp";
    case TFileFormat::Png:
      return "png";
    case TFileFormat::Jpeg:
      return "jpg";
    case TFileFormat::Tiff:
      return "tif";
    case TFileFormat::Webp:
      return "webp";
  }
  // Reached only for a value outside the enum. A format added without a case above would get this
  // extension.
  return "bmp";
}

TImage::TImage(std::shared_ptr<TState> state) : state_(std::move(state)) {}

// Gives a state that this picture alone holds, for writing. When it is shared, the whole state is
// copied, samples included, and the other pictures keep the old one. Pointers into the samples
// must be taken after this call, since it may replace state_.
TImage::TState& TImage::Own() {
  if (state_.use_count() > 1) state_ = std::make_shared<TState>(*state_);
  return *state_;
}

namespace {

// The state of a new picture of width × height pixels of bands samples each, from count samples of
// bits bits; throws when they do not fill it.
std::shared_ptr<TImage::TState> NewState(int width, int height, int bands, std::size_t count, int bits) {
  // The signs are tested first, because a negative side cast to size_t would become a huge number.
  // For 10 x 5 pixels of 3 bands, count must be 150.
  if (width < 0 || height < 0 || bands < 1 || bands > 4 ||
      count != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bands) {
    throw std::invalid_argument("samples that do not fill the picture");
  }
  auto state = std::make_shared<TImage::TState>();
  state->width = width;
  state->height = height;
  state->bands = bands;
  state->bits = bits;
  // The band count alone settles the layout: 1 is grey, 2 grey with alpha, 3 RGB, 4 RGB with
  // alpha. The alpha sample is the last of its pixel.
  state->grey = bands <= 2;
  state->alpha = bands == 2 || bands == 4;
  return state;
}

}  // namespace

namespace {

// The state's size, flags and metadata without its samples, for a picture made from it with
// samples of its own: copying the samples only to drop them would hold the picture once more.
std::shared_ptr<TImage::TState> Unfilled(const TImage::TState& state) {
  // The fields are copied one by one, so a field added to TState is lost in derived pictures until
  // it is listed here. The caller must fill the samples and correct bits, bands and grey where its
  // picture differs.
  auto out = std::make_shared<TImage::TState>();
  out->width = state.width;
  out->height = state.height;
  out->bands = state.bands;
  out->bits = state.bits;
  out->grey = state.grey;
  out->alpha = state.alpha;
  out->pages = state.pages;
  out->xres = state.xres;
  out->yres = state.yres;
  out->resolutionRead = state.resolutionRead;
  out->tiffCompression = state.tiffCompression;
  out->metadata = state.metadata;
  out->icc = state.icc;
  out->exif = state.exif;
  out->xmp = state.xmp;
  return out;
}

}  // namespace

TImage TImage::FromSamples(int width, int height, int bands, std::vector<std::uint8_t> samples) {
  // The count is read here, before the next line moves the samples away and leaves the vector
  // unspecified.
  auto state = NewState(width, height, bands, samples.size(), 8);
  state->samples8 = std::move(samples);
  return TImage(std::move(state));
}

int TImage::Width() const { return state_->width; }
int TImage::Height() const { return state_->height; }
int TImage::Bands() const { return state_->bands; }
int TImage::BitsPerSample() const { return state_->bits; }
bool TImage::Grey() const { return state_->grey; }
bool TImage::HasAlpha() const { return state_->alpha; }
int TImage::Pages() const { return state_->pages; }
const std::vector<std::uint8_t>& TImage::IccProfile() const { return state_->icc; }

std::vector<std::string> TImage::MetadataNames() const {
  std::vector<std::string> names;
  if (!state_->icc.empty()) names.push_back("ICC profile");
  if (state_->exif) names.push_back("EXIF");
  if (state_->xmp) names.push_back("XMP");
  return names;
}
const std::vector<std::uint8_t>& TImage::Samples8() const { return state_->samples8; }
const std::vector<std::uint16_t>& TImage::Samples16() const { return state_->samples16; }
// Moves the samples out without a copy when nothing else holds the state; otherwise Own copies
// first, so that the other pictures keep theirs. This picture keeps its size but no longer has the
// samples.
std::vector<std::uint16_t> TImage::TakeSamples16() { return std::move(Own().samples16); }

TImage TImage::FromSamples16(int width, int height, int bands, std::vector<std::uint16_t> samples) {
  auto state = NewState(width, height, bands, samples.size(), 16);
  state->samples16 = std::move(samples);
  return TImage(std::move(state));
}

// Makes a 16-bit colour picture with this one's size and metadata. This picture may be grey or
// 8-bit, as only its size and alpha flag shape the result. With alpha, the samples must bring the
// fourth band themselves: 10 x 5 pixels need 200 of them.
TImage TImage::WithRgbSamples16(std::vector<std::uint16_t> samples) const {
  const int bands = state_->alpha ? 4 : 3;
  if (samples.size() != static_cast<std::size_t>(state_->width) * static_cast<std::size_t>(state_->height) * bands) {
    throw std::invalid_argument("samples that do not fill the picture");
  }
  auto out = Unfilled(*state_);
  out->samples16 = std::move(samples);
  out->bits = 16;
  out->grey = false;
  out->bands = bands;
  return TImage(std::move(out));
}

TImage TImage::Reduced8() const {
  // The copy made here shares the state, so an 8-bit picture costs no new samples.
  if (state_->bits == 8) return *this;
  auto out = Unfilled(*state_);
  out->bits = 8;
  out->samples8.resize(state_->samples16.size());
  // Divides by 257, as 65535 = 255 * 257, and adds 128 to round to the nearest level: 128 gives 0,
  // 129 gives 1 and 65535 gives 255. The sum is an int, so it does not wrap at 16 bits.
  std::transform(state_->samples16.begin(), state_->samples16.end(), out->samples8.begin(),
                 [](std::uint16_t s) { return static_cast<std::uint8_t>((s + 128) / 257); });
  return TImage(std::move(out));
}

TColor TImage::Pixel(int i, int j) const {
  if (state_->bits != 8) throw std::logic_error("a 16-bit picture read as 8-bit colours");
  // i counts along the row and j down the rows. In a picture 10 wide with 4 bands, i = 2 and j = 3
  // start at sample (30 + 2) * 4 = 128. Neither is checked, so the caller must keep them inside
  // the picture.
  const std::uint8_t* s = state_->samples8.data() + (static_cast<std::size_t>(j) * state_->width + i) * state_->bands;
  return state_->grey ? MakeColor(s[0], s[0], s[0]) : MakeColor(s[0], s[1], s[2]);
}

void TImage::SetPixel(int i, int j, TColor color) {
  // Must come before the pointer is taken: writing to a shared state would change the other
  // pictures as well.
  TState& state = Own();
  if (state.bits != 8) throw std::logic_error("a 16-bit picture written as 8-bit colours");
  std::uint8_t* s = state.samples8.data() + (static_cast<std::size_t>(j) * state.width + i) * state.bands;
  // A grey picture keeps only the red part of the colour, so the caller should pass equal parts.
  // An alpha sample is left as it was.
  s[0] = static_cast<std::uint8_t>(RedOf(color));
  if (!state.grey) {
    s[1] = static_cast<std::uint8_t>(GreenOf(color));
    s[2] = static_cast<std::uint8_t>(BlueOf(color));
  }
}

// Finds the highest and lowest level of each colour in one pass. The result lists the three highs
// before the three lows, and alpha does not count.
TPoints TImage::LevelBounds() const {
  if (state_->bits != 8) throw std::logic_error("a 16-bit picture read as 8-bit colours");
  // Each starts at the far end of its range, so the first pixel sets both.
  std::array<std::uint8_t, 3> high{0, 0, 0}, low{255, 255, 255};
  const std::size_t pixels = static_cast<std::size_t>(state_->width) * state_->height;
  const std::uint8_t* s = state_->samples8.data();
  const int bands = state_->bands;
  const int colours = state_->grey ? 1 : 3;
  for (std::size_t p = 0; p < pixels; ++p, s += bands) {
    for (int c = 0; c < colours; ++c) {
      high[c] = std::max(high[c], s[c]);
      low[c] = std::min(low[c], s[c]);
    }
  }
  // Without pixels, high would still be 0 and low 255, so default bounds are returned instead.
  if (pixels == 0) return TPoints{};
  // Only the first channel was scanned for grey; its bounds serve for all three.
  if (state_->grey) high[1] = high[2] = high[0], low[1] = low[2] = low[0];
  return TPoints{high[0], high[1], high[2], low[0], low[1], low[2]};
}

// Maps in place for a picture about to be discarded, which saves a second set of samples.
TImage TImage::Mapped(const TLevelMap& map) && {
  // Writing in place needs a state held by no other picture, and three colour samples a pixel to
  // write to. Other cases go to the const overload: std::as_const selects it, where a plain call
  // would come back here without end. That overload also throws for 16 bits.
  if (state_.use_count() != 1 || state_->bits != 8 || state_->grey) return std::as_const(*this).Mapped(map);
  const std::size_t pixels = static_cast<std::size_t>(state_->width) * state_->height;
  const int step = state_->bands;
  std::uint8_t* s = state_->samples8.data();
  // The step is 3 or 4 samples, so an alpha sample is passed over unchanged.
  for (std::size_t p = 0; p < pixels; ++p, s += step) {
    s[0] = map.channel[0][s[0]];
    s[1] = map.channel[1][s[1]];
    s[2] = map.channel[2][s[2]];
  }
  // The state moves into the result, so this picture has none afterwards and its methods must not
  // be called.
  return TImage(std::move(state_));
}

// Leaves this picture as it is and builds a new one, which is always in colour: the three tables
// may differ, so a grey level can come out as a colour.
TImage TImage::Mapped(const TLevelMap& map) const& {
  if (state_->bits != 8) throw std::logic_error("a 16-bit picture mapped with 8-bit tables");
  auto out = Unfilled(*state_);
  out->grey = false;
  out->bands = state_->alpha ? 4 : 3;
  const std::size_t pixels = static_cast<std::size_t>(state_->width) * state_->height;
  // Must follow the change of bands, which sets the size: 50 grey pixels with alpha hold 100
  // samples and become 200.
  out->samples8.resize(pixels * out->bands);
  const std::uint8_t* s = state_->samples8.data();
  std::uint8_t* d = out->samples8.data();
  const auto& red = map.channel[0];
  const auto& green = map.channel[1];
  const auto& blue = map.channel[2];
  if (state_->grey) {
    const int step = state_->bands;
    // One grey level goes through all three tables: 100 becomes red[100], green[100], blue[100].
    // Source and result advance at different steps, so d moves sample by sample.
    for (std::size_t p = 0; p < pixels; ++p, s += step) {
      *d++ = red[s[0]];
      *d++ = green[s[0]];
      *d++ = blue[s[0]];
      if (state_->alpha) *d++ = s[1];
    }
  } else if (state_->alpha) {
    for (std::size_t p = 0; p < pixels; ++p, s += 4, d += 4) {
      d[0] = red[s[0]];
      d[1] = green[s[1]];
      d[2] = blue[s[2]];
      // Alpha is copied and not mapped, as the tables are for colour levels only.
      d[3] = s[3];
    }
  } else {
    for (std::size_t p = 0; p < pixels; ++p, s += 3, d += 3) {
      d[0] = red[s[0]];
      d[1] = green[s[1]];
      d[2] = blue[s[2]];
    }
  }
  return TImage(std::move(out));
}

}  // namespace detint::formats
