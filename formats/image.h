// Pictures in the formats other than BMP (PNG, JPEG, TIFF, WebP), read and written through libvips.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/errors.h"
#include "colour/raster.h"

namespace detint::formats {

// The formats a picture can be written in. BMP goes through our own reader and writer.
enum class TFileFormat { Bmp, Png, Jpeg, Tiff, Webp };

// The format a name's extension asks for, in any case (.bmp .png .jpg .jpeg .tif .tiff .webp);
// nullopt for a name without an extension. Throws EFormatError for an extension of none of them.
std::optional<TFileFormat> FormatOfName(const std::string& name);

// The format a file's first bytes show: BMP, PNG, JPEG, TIFF (BigTIFF too) or WebP, by the
// signature each format's files start with (WebP needs 12 bytes, the others fewer); nullopt for
// any other start, which may still be a picture libvips reads.
std::optional<TFileFormat> FormatOfContent(const std::uint8_t* bytes, std::size_t size);

// The formats detint reads: those it writes, and GIF, which it reads only.
enum class TReadFormat { Bmp, Png, Jpeg, Tiff, Webp, Gif };

// How many first bytes ReadFormatOf needs to name what a file holds.
inline constexpr std::size_t kProbeBytes = 256;

// The format a file's first bytes (up to kProbeBytes of them) show among those detint reads.
// Throws EFormatError "empty file: no picture in it" for no bytes, and "not a picture format
// detint reads: ..." for any other start, naming what it looks like (PDF, SVG, PSD, ...) or
// saying the content is unknown: no other decoder is ever asked to make sense of it.
TReadFormat ReadFormatOf(const std::uint8_t* bytes, std::size_t size);

// The format for a --format value, with or without its dot ("png", ".JPG"); nullopt when unknown.
std::optional<TFileFormat> ParseFormat(const std::string& text);

// The extension written for a format, without the dot: "bmp", "png", "jpg", "tif", "webp".
const char* ExtensionOf(TFileFormat format);

// The lossy formats, where --quality applies: JPEG only (WebP is written lossless).
inline bool IsLossy(TFileFormat format) { return format == TFileFormat::Jpeg; }

// True when the program was built with libvips, so that formats other than BMP can be read and
// written.
bool Available();

// Starts libvips, once per process; a no-op without libvips. Every call here that needs libvips
// starts it first, so that a run on BMP files alone never loads its modules. Throws EFormatError
// when libvips cannot start.
void Start();

// How many threads libvips gives one picture; 0 for its own choice (one per processor). When
// several pictures are corrected at once, each gets one thread, so the pictures share the
// processors instead of each picture's threads competing for them.
void SetThreadsPerPicture(int threads);

// A picture that cannot be read or written in these formats; the message says why.
class EFormatError : public Exception {
 public:
  using Exception::Exception;
};

// The most pixels a picture may have unless --max-pixels says otherwise: what the counts of the
// passes over a file hold.
inline constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 32;

// What a picture may cost, checked from its header before it is decoded.
struct TReadLimits {
  std::uint64_t maxPixels = kDefaultMaxPixels;
  // The bytes of memory a picture read whole may take now; none, or 0 from it, for unknown.
  std::uint64_t (*availableMemory)() = nullptr;
};

// The limits of every later read through libvips; the defaults until set.
void SetReadLimits(const TReadLimits& limits);

// Throws EFormatError, giving the size, for a picture of width x height pixels with more pixels
// than limits.maxPixels, or, when it is read whole and held as `heldBytes` bytes, more than the
// memory available.
void CheckPictureSize(std::uint64_t width, std::uint64_t height, std::uint64_t heldBytes, bool whole,
                      const TReadLimits& limits);

// A picture read through libvips: grey or RGB, with or without an alpha channel, 8 or 16 bits
// per sample, with the metadata of its file (ICC profile, EXIF, XMP and whatever else libvips
// keeps) carried to any picture made from it. The samples are held in memory, interleaved, top
// row first.
//
// As a raster it shows the colour channels of an 8-bit picture: a grey sample g reads as
// (g, g, g), and alpha is not part of the colour. A copy is an independent value.
class TImage : public TRaster {
 public:
  // Reads a file, or the bytes of a file. Throws EFormatError with libvips' reason for a file
  // that is not a picture it reads, is damaged or ends early, or holds samples or colours other
  // than 8- or 16-bit grey or RGB (CMYK, floating point).
  static TImage Read(const std::string& path);
  static TImage ReadBytes(const std::vector<std::uint8_t>& bytes);

  // An 8-bit picture of rows top first, bands samples per pixel (3: RGB, 4: RGB and alpha), no
  // metadata.
  static TImage FromSamples(int width, int height, int bands, std::vector<std::uint8_t> samples);

  int Width() const override;
  int Height() const override;
  int Bands() const;
  int BitsPerSample() const;  // 8 or 16
  bool Grey() const;          // one colour channel
  bool HasAlpha() const;      // a last band that is alpha
  int Pages() const;          // pages or frames in the file it was read from; only the first is read
  // The ICC profile of the file it was read from; empty when it has none.
  const std::vector<std::uint8_t>& IccProfile() const;
  // The names of the metadata the file held ("ICC profile", "EXIF", "XMP"), in that order.
  std::vector<std::string> MetadataNames() const;
  // The 8-bit samples, bands per pixel, rows top first; empty for a 16-bit picture.
  const std::vector<std::uint8_t>& Samples8() const;
  // The 16-bit samples, likewise; empty for an 8-bit picture.
  const std::vector<std::uint16_t>& Samples16() const;
  // The 16-bit samples taken out of the picture, which keeps its size and metadata: moved when no
  // other copy shares them, copied otherwise.
  std::vector<std::uint16_t> TakeSamples16();

  // A 16-bit picture of rows top first, bands samples per pixel (1 to 4, as FromSamples), no
  // metadata.
  static TImage FromSamples16(int width, int height, int bands, std::vector<std::uint16_t> samples);

  // This picture's size, metadata and alpha, with other 16-bit colour samples: RGB, with alpha
  // last when this picture has it (a grey picture's result is RGB). samples must fill the
  // picture; std::invalid_argument otherwise.
  TImage WithRgbSamples16(std::vector<std::uint16_t> samples) const;

  // A 16-bit picture reduced to 8 bits per sample, each sample s to the nearest level, s / 257
  // rounded (never a tie, 257 being odd); the metadata kept. An 8-bit picture is returned as it is.
  TImage Reduced8() const;

  TColor Pixel(int i, int j) const override;
  void SetPixel(int i, int j, TColor color) override;  // on a grey picture, stores the red level
  TPoints LevelBounds() const override;

  // The picture with map applied to its colour channels: RGB (a grey picture becomes RGB with
  // three equal channels before the map), the alpha channel unchanged, the metadata kept.
  // 8-bit pictures only. A picture given up (std::move) whose samples no other copy shares, and
  // that is RGB already, is mapped where its samples lie, without a second picture.
  TImage Mapped(const TLevelMap& map) const&;
  TImage Mapped(const TLevelMap& map) &&;

  // The file's bytes in format (not BMP), with the metadata. quality is JPEG's (1..100); PNG,
  // TIFF and WebP are written lossless. Throws EFormatError when libvips cannot write it.
  std::vector<std::uint8_t> Encode(TFileFormat format, int quality) const;

  // What a picture holds; known to the formats library only.
  struct TState;

 private:
  friend struct TImageAccess;
  explicit TImage(std::shared_ptr<TState> state);
  TState& Own();  // the state, made this picture's own before a write

  std::shared_ptr<TState> state_;
};

// Pictures read from their PNG, JPEG, TIFF or WebP file with libvips' sequential access, a few rows
// at a time, never whole: once to count the samples, once to correct them.
struct TStreamHeader {
  int width = 0, height = 0, bands = 0;
  int bits = 8;  // 8 or 16
  bool grey = false, alpha = false;
  int pages = 1;                  // pages or frames in the file; only the first is read
  std::vector<std::uint8_t> icc;  // the ICC profile the file carries; empty when it has none
};

// The passes over one picture file. The counting pass decodes the file; a picture whose samples
// take at most kHoldBytes is then held in memory, decoded, for the correcting pass, which would
// otherwise decode the file a second time. A larger picture is decoded from its file each time:
// memory that large comes fresh from the system for every picture, and filling it costs about as
// much as decoding again, while smaller blocks are reused from one picture of a batch to the next.
class TFilePasses {
 public:
  static constexpr std::uint64_t kHoldBytes = std::uint64_t{32} << 20;

  // The passes over a PNG, JPEG, TIFF or WebP file; nullopt for a file of another format (read
  // whole). Throws EFormatError, as TImage::Read, for a picture detint does not read.
  static std::optional<TFilePasses> Open(const std::string& path);

  const TStreamHeader& Header() const { return header_; }

  // Per colour channel, how many pixels hold each sample (256 entries for an 8-bit picture, 65536
  // for a 16-bit one); a grey picture's channel counted in all three, alpha ignored. Throws
  // EFormatError "cannot read the picture: ..." for a damaged file.
  std::array<std::vector<std::uint64_t>, 3> Histograms();

  // The picture's colour channels through map (per channel, an entry for every sample of the
  // picture: 256 or 65536), a grey picture made RGB, the alpha channel through alphaMap when given
  // (identity otherwise), the metadata kept, written as format (not BMP) into the open file fd. The
  // result holds outBits (8 or 16) per sample; every map's values must fit. Throws EFormatError
  // "cannot write the picture: ..." when the file cannot be read or the result cannot be written;
  // libvips does not say which.
  void Mapped(const std::array<std::vector<std::uint16_t>, 3>& map, const std::vector<std::uint16_t>* alphaMap,
              int outBits, TFileFormat format, int quality, int fd) const;

  // Decodes the whole file again, never the picture held: throws EFormatError "cannot read the
  // picture: ..." when the file is damaged.
  void CheckFile() const;

 private:
  TFilePasses(std::string path, TStreamHeader header) : path_(std::move(path)), header_(header) {}
  std::string path_;
  TStreamHeader header_;
  std::shared_ptr<void> held_;  // the decoded picture, once counted, when it is held
};

}  // namespace detint::formats
