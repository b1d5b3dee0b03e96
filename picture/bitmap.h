// A BMP picture: a bitmap of 1, 4, 8, 16, 24 or 32 bits per pixel with its rows in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "colour/raster.h"

namespace detint {

// The most bytes of pixel storage a picture may have. Bigger pictures fail as lack of memory.
constexpr std::uint64_t kMaxPixelBytes = 0x7FFFFFFF;

// The red, green and blue channel masks of a 16- or 32-bit pixel.
struct TChannelMasks {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  bool operator==(const TChannelMasks&) const = default;
};

// The standard layouts: 5-5-5 for 16 bits, 8-8-8 (blue in the lowest byte) for 32 bits.
constexpr TChannelMasks kStandardMasks16{0x7C00, 0x03E0, 0x001F};
constexpr TChannelMasks kStandardMasks32{0x00FF0000, 0x0000FF00, 0x000000FF};

// Values of the information header that a picture keeps from its file and writes back.
struct THeaderValues {
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t coloursUsed = 0;
  std::uint32_t importantColours = 0;  // written as 0 once a pixel has been written
  bool coreHeader = false;             // read with the 12-byte core header; written back with it
  bool operator==(const THeaderValues&) const = default;
};

// Everything about a picture except its pixels.
struct TBitmapFormat {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 24;            // 1, 4, 8, 16, 24 or 32
  bool topDown = false;             // rows stored top row first (a file with a negative height)
  bool bitFields = false;           // a 16- or 32-bit picture whose file gave channel masks
  TChannelMasks masks;              // used with bitFields; otherwise the standard layout applies
  std::vector<TColor> colourTable;  // required for 1, 4 and 8 bits; optional otherwise
  THeaderValues header;
};

// A picture of Width() x Height() pixels in one pixel format for its whole life.
//
// Pixels are read and written as TColor. A read of a palette pixel gives its table colour, or
// black for an index beyond the table. A 16-bit or bit-field channel of maximum m reads as
// round(v * 255 / m) and a write stores round(c * m / 255); a 32-bit write sets the bits
// outside the masks to 0. A write into a palette picture stores the table entry nearest in
// squared RGB distance (lowest index on ties) among the indices the format can hold.
//
// Copies are independent values: they share the pixel storage until one side writes a pixel.
// A picture read from a run-length-encoded file keeps that file's bytes until its first pixel
// write, so that saving it unchanged gives the same file.
class TBitmap : public TRaster {
 public:
  // The empty picture: 0 x 0, 24 bits per pixel.
  TBitmap();
  // A bottom-up picture of zero pixels; palette formats get a default colour table (black and
  // white; the 16 standard colours; a 6 x 6 x 6 colour cube and 40 greys).
  TBitmap(int width, int height, int bitsPerPixel);
  // A picture of zero pixels in the given format. Throws EInvalidGraphic for a format no picture
  // can have and the out-of-memory EOSError for storage above kMaxPixelBytes or not available.
  explicit TBitmap(TBitmapFormat format);
  // Copying shares the pixels until a write. There are no moves, so that no picture is ever
  // left without its storage.
  TBitmap(const TBitmap&) = default;
  TBitmap& operator=(const TBitmap&) = default;

  int Width() const override { return format_.width; }
  int Height() const override { return format_.height; }
  int BitsPerPixel() const { return format_.bitsPerPixel; }
  bool TopDown() const { return format_.topDown; }
  bool HasBitFields() const { return format_.bitFields; }
  // The masks in use for 16 and 32 bits (the file's or the standard ones); zero otherwise.
  TChannelMasks Masks() const;
  const std::vector<TColor>& ColourTable() const { return format_.colourTable; }
  const THeaderValues& HeaderValues() const { return format_.header; }
  // True once any pixel has been written since the picture was made or read.
  bool PixelsWritten() const { return written_; }

  TColor Pixel(int i, int j) const override;
  void SetPixel(int i, int j, TColor color) override;
  void MapLevels(const TLevelMap& map, TRaster& dest, int stopI, int stopJ) const override;
  TPoints LevelBounds() const override;

  // Writes Width() * Height() values 0xFFRRGGBB, row by row from the top row.
  void ToArgb32(std::uint32_t* out) const;

  // The pixel storage as a BMP file holds it: rows in the picture's row order (the bottom row
  // first unless TopDown()), Stride() bytes each, zero-padded to a multiple of 4 bytes.
  std::size_t Stride() const { return stride_; }
  std::size_t PixelBytes() const { return stride_ * static_cast<std::size_t>(format_.height); }
  const std::uint8_t* Bits() const;
  // The same storage for filling a picture just made; unlike SetPixel this is not a pixel write.
  std::uint8_t* BitsToFill();

  // Pixel storage made ahead, on any thread, with each of its pages already touched, for a later
  // write into a picture whose storage is shared: taking it spares that write the first touch of
  // fresh memory, which on some machines costs more than the write itself.
  struct TStore;
  using TStorage = std::shared_ptr<TStore>;
  static TStorage ReadyStorage(std::size_t bytes);
  // A picture of zero pixels in the given format, as TBitmap(format), whose pixels lie in storage
  // from ReadyStorage where it holds exactly the bytes the format needs and nothing else holds it,
  // so that filling the picture (BitsToFill) writes into pages already in place. Other storage is
  // not taken: the picture gets fresh storage.
  TBitmap(TBitmapFormat format, TStorage&& storage);
  // True while another picture shares this one's storage, so that a write would copy it first.
  bool SharesStorage() const { return store_.use_count() > 1; }
  // Where this picture shares its storage and storage holds as many bytes, held by nothing else:
  // keeps it for the picture's next write, which would otherwise take fresh storage. A write that
  // sets every pixel takes it as it is; any other copies the pixels into it first. False, with
  // nothing kept, otherwise.
  bool AdoptStorage(TStorage&& storage);

  // The run-length-encoded file the picture was read from; null once a pixel has been written.
  const std::shared_ptr<const std::vector<std::uint8_t>>& RunLengthFile() const { return rleFile_; }
  void KeepRunLengthFile(std::shared_ptr<const std::vector<std::uint8_t>> file);

  // The index a palette write of color stores.
  int NearestIndex(TColor color) const;

  // For a picture with a colour table (1, 4 or 8 bits): the indices its pixels use, each once, in
  // the order a whole-picture scan (columns outer, rows inner) first meets them. Empty otherwise.
  std::vector<int> IndicesInScanOrder() const;

  // Gives a 1-, 4- or 8-bit picture another colour table, keeping every pixel's index, so that
  // each pixel shows the new colour of its entry. This is not a pixel write: a kept run-length
  // file takes the new colours too and still saves in its own format and size. The table may
  // grow up to the 2^bits entries the format can index (a run-length file is then dropped);
  // anything else throws EInvalidGraphic.
  void ReplaceColourTable(const std::vector<TColor>& table);

 private:
  TColor IndexColour(unsigned index) const {
    return index < format_.colourTable.size() ? format_.colourTable[index] : 0;
  }
  const std::uint8_t* Row(int j) const;
  std::uint8_t* WritableRow(int j);
  // Makes the storage this picture's own, drops the run-length file and marks a pixel write.
  void BeginPixelWrite();
  // The same before a write that sets every pixel's bytes: shared storage is not copied first.
  void BeginWholeWrite();
  TStorage OwnStorage();
  bool StandardLayout32() const;

  TBitmapFormat format_;
  std::size_t stride_ = 0;
  std::shared_ptr<TStore> store_;
  std::shared_ptr<const std::vector<std::uint8_t>> rleFile_;
  // Storage offered for the next write (AdoptStorage). A copy of the picture shares its pixels,
  // not this, which is for one write of this picture alone.
  struct TOffered {
    TStorage storage;
    TOffered() = default;
    TOffered(const TOffered&) {}
    TOffered& operator=(const TOffered&) {
      storage.reset();
      return *this;
    }
  };
  TOffered offered_;
  bool written_ = false;
};

}  // namespace detint
