// The picture raster: pixel access per format and the fast whole-picture scans.
#include "picture/picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "colour/level_kernels.h"
#include "picture/bmp_format.h"
#include "picture/errors.h"
#include "picture/memory.h"

namespace detint {

// The pixel bytes, shared by copies until one of them writes.
struct TPicture::TStore {
  // Owned by this store; it stays null when the size is 0, so code that reads or copies the bytes
  // has to look at the size first.
  std::uint8_t* data = nullptr;
  std::size_t size = 0;

  // An empty picture skips AllocateBytes, which requires n > 0. With zeroed false the bytes are
  // indeterminate and the caller has to fill them all.
  TStore(std::size_t n, bool zeroed) : data(n ? AllocateBytes(n, zeroed) : nullptr), size(n) {}
  // Copying is disabled because two stores holding one pointer would both free it; sharing goes
  // through the shared_ptr to the store instead.
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;
  // The buffer comes from malloc or calloc inside AllocateBytes, so std::free is the matching
  // release; it accepts the null of an empty store.
  ~TStore() { std::free(data); }
};

namespace {

// Reads byte by byte, low byte first, so neither the alignment of p nor the byte order of the
// machine matters: the bytes 34 12 give 0x1234.
std::uint32_t Load16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
void Store16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t Load32(const std::uint8_t* p) {
  // The top byte is widened to unsigned before the shift, because a value of 0x80 or more moved up
  // 24 places would not fit in a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Store32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// One channel of a bit-field pixel: v = (pixel & mask) >> shift, 0 .. max.
struct TMaskChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;

  // For the mask 0x07E0 the five trailing zeros give shift 5 and max 63. A zero mask keeps shift
  // and max at 0, which stands for an absent channel.
  explicit TMaskChannel(std::uint32_t m) : mask(m) {
    if (m != 0) {
      shift = std::countr_zero(m);
      max = m >> shift;
    }
  }
  // round(v * 255 / max); no ties can occur for a contiguous mask, max being odd.
  int Decode(std::uint32_t pixel) const {
    // An absent channel reads as level 0; this test also keeps the division below from dividing by
    // zero.
    if (max == 0) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    // Doubling both sides adds the half needed for rounding without fractions. With max 31 and v
    // 16 this is (8160 + 31) / 62 = 132. The 64-bit type matters for wide channels, where v * 510
    // exceeds 32 bits.
    return static_cast<int>((v * 510 + max) / (2 * static_cast<std::uint64_t>(max)));
  }
  // round(level * max / 255), placed under the mask.
  std::uint32_t Encode(int level) const {
    // Level 132 with max 31 gives (8184 + 255) / 510 = 16, the value that Decode turns into 132.
    // For an absent channel max is 0, so the result is 0 without a special case.
    const std::uint64_t v = (static_cast<std::uint64_t>(level) * max * 2 + 255) / 510;
    return static_cast<std::uint32_t>(v << shift) & mask;
  }
};

// Converts between a raw pixel value and a colour by arithmetic on each channel. Pixel bits that
// lie under none of the three masks are ignored by Decode and come out as 0 from Encode.
struct TCodec {
  TMaskChannel r, g, b;
  explicit TCodec(const TChannelMasks& m) : r(m.red), g(m.green), b(m.blue) {}
  TColor Decode(std::uint32_t pixel) const {
    return MakeColor(r.Decode(pixel), g.Decode(pixel), b.Decode(pixel));
  }
  std::uint32_t Encode(TColor c) const {
    return r.Encode(RedOf(c)) | g.Encode(GreenOf(c)) | b.Encode(BlueOf(c));
  }
};

// A codec with its conversions unpacked into tables, for scans over many pixels. Channels of
// more than 16 bits, which no real file has, fall back to the arithmetic.
class TTableCodec {
 public:
  explicit TTableCodec(const TChannelMasks& m) : codec_(m) {
    const TMaskChannel* channels[3] = {&codec_.r, &codec_.g, &codec_.b};
    for (int k = 0; k < 3; ++k) {
      const TMaskChannel& ch = *channels[k];
      // The decode table is indexed by the shifted channel value, so it needs max + 1 entries; the
      // limit keeps it to 65536. An absent channel still gets one entry, holding 0.
      if (ch.max <= 0xFFFF) {
        decode_[k].resize(ch.max + 1);
        for (std::uint32_t v = 0; v <= ch.max; ++v) {
          decode_[k][v] = static_cast<std::uint8_t>(ch.Decode(v << ch.shift));
        }
      }
      // Encoding is tabulated whatever the width of the channel, since there are just 256 levels
      // to cover.
      for (int level = 0; level < 256; ++level) encode_[k][level] = ch.Encode(level);
    }
  }
  TColor Decode(std::uint32_t pixel) const {
    return MakeColor(DecodeChannel(0, codec_.r, pixel), DecodeChannel(1, codec_.g, pixel),
                     DecodeChannel(2, codec_.b, pixel));
  }
  std::uint32_t Encode(TColor c) const {
    return encode_[0][RedOf(c)] | encode_[1][GreenOf(c)] | encode_[2][BlueOf(c)];
  }

 private:
  int DecodeChannel(int k, const TMaskChannel& ch, std::uint32_t pixel) const {
    // An empty table marks a channel too wide to tabulate. It can't be confused with an absent
    // channel, whose table has one entry.
    if (decode_[k].empty()) return ch.Decode(pixel);
    return decode_[k][(pixel & ch.mask) >> ch.shift];
  }
  TCodec codec_;
  std::vector<std::uint8_t> decode_[3];
  std::array<std::uint32_t, 256> encode_[3];
};

// Builds the table for a picture created without one: black and white for 1 bit, 16 fixed colours
// for 4 bits, and for 8 bits a 6 x 6 x 6 colour cube followed by 40 greys, 216 + 40 = 256 entries.
// Other depths get an empty table.
std::vector<TColor> DefaultColourTable(int bitsPerPixel) {
  std::vector<TColor> table;
  if (bitsPerPixel == 1) {
    table = {MakeColor(0, 0, 0), MakeColor(255, 255, 255)};
  } else if (bitsPerPixel == 4) {
    static constexpr int kVga[16][3] = {
        {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
        {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
        {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
        {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (const auto& c : kVga) table.push_back(MakeColor(c[0], c[1], c[2]));
  } else if (bitsPerPixel == 8) {
    for (int r = 0; r < 6; ++r) {
      for (int g = 0; g < 6; ++g) {
        for (int b = 0; b < 6; ++b) table.push_back(MakeColor(r * 51, g * 51, b * 51));
      }
    }
    for (int k = 0; k < 40; ++k) {
      // Spreads 40 greys evenly over 0 .. 255, rounded to nearest: k = 1 gives 274 / 39 = 7, and k
      // = 39 gives 9964 / 39 = 255.
      const int v = (k * 255 + 19) / 39;
      table.push_back(MakeColor(v, v, v));
    }
  }
  return table;
}

bool ValidBitsPerPixel(int bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// The pixels of row j that a level map with stop (stopI, stopJ) covers: the first
// stopI columns, and column stopI too for rows above stopJ.
struct TStop {
  int stopI, stopJ, width;
  // The order is column by column, so a stop inside column stopI leaves that column partly
  // covered. With width 4 and stop (2, 1), row 0 counts 3 pixels and the rows below it 2. When
  // stopI equals the width there is no further column to add.
  std::size_t Count(int j) const {
    return static_cast<std::size_t>(stopI + (stopI < width && j < stopJ ? 1 : 0));
  }
};

// The alpha byte is set to 255, so the result is fully opaque.
std::uint32_t ToArgb(TColor c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(RedOf(c)) << 16) |
         (static_cast<std::uint32_t>(GreenOf(c)) << 8) | static_cast<std::uint32_t>(BlueOf(c));
}

}  // namespace

TPicture::TPicture() : TPicture(TPictureFormat{}) {}

// The format is assembled in a lambda so that this constructor can delegate. An unsupported depth
// simply gets an empty colour table here and is rejected by the constructor it delegates to.
TPicture::TPicture(int width, int height, int bitsPerPixel)
    : TPicture([&] {
        TPictureFormat f;
        f.width = width;
        f.height = height;
        f.bitsPerPixel = bitsPerPixel;
        f.colourTable = DefaultColourTable(bitsPerPixel);
        return f;
      }()) {}

TPicture::TPicture(TPictureFormat format) : format_(std::move(format)) {
  const int bpp = format_.bitsPerPixel;
  if (!ValidBitsPerPixel(bpp) || format_.width < 0 || format_.height < 0) throw EInvalidGraphic();
  // Bit fields are kept for 16 and 32 bits alone, and masks without bit fields are cleared, so
  // Masks() can rely on the flag to choose between the stored and the standard masks.
  if (bpp != 16 && bpp != 32) format_.bitFields = false;
  if (!format_.bitFields) format_.masks = {};
  // Rows are padded to a multiple of 4 bytes. Five 24-bit pixels take 120 bits, (120 + 31) / 32 =
  // 4 words, hence a stride of 16 bytes with one byte of padding. The 64-bit arithmetic keeps
  // large widths from overflowing.
  const std::uint64_t stride = (static_cast<std::uint64_t>(format_.width) * bpp + 31) / 32 * 4;
  const std::uint64_t rows = static_cast<std::uint64_t>(format_.height);
  // Dividing the limit by the row count tests the size before stride * rows is computed, so an
  // oversized picture throws instead of wrapping round. The test for 0 rows guards the division.
  if (rows != 0 && stride > kMaxPixelBytes / rows) throw OutOfMemoryError();
  const std::uint64_t bytes = stride * rows;
  stride_ = static_cast<std::size_t>(stride);
  // The buffer starts zeroed, so each pixel of an indexed picture begins as index 0 and the row
  // padding is already clear.
  store_ = std::make_shared<TStore>(static_cast<std::size_t>(bytes), true);
}

TChannelMasks TPicture::Masks() const {
  // The picture's own masks win over the standard ones. Depths other than 16 and 32 without bit
  // fields get empty masks, as their pixels aren't read through masks.
  if (format_.bitFields) return format_.masks;
  if (format_.bitsPerPixel == 16) return kStandardMasks16;
  if (format_.bitsPerPixel == 32) return kStandardMasks32;
  return {};
}

// Compares the effective masks rather than the bitFields flag, so a bit-field picture that happens
// to use the standard masks also takes the faster 32-bit paths.
bool TPicture::StandardLayout32() const { return Masks() == kStandardMasks32; }

const std::uint8_t* TPicture::Bits() const { return store_->data; }

// Detaches this picture from copies that share its store, then hands out the bytes. The new store
// is complete before it replaces the old one, so a failed allocation leaves the picture as it was.
// Pointers obtained earlier may still refer to the old store. The kept run-length file and the
// padding are left alone; BeginPixelWrite deals with those.
std::uint8_t* TPicture::BitsToFill() {
  if (store_.use_count() > 1) {
    auto own = std::make_shared<TStore>(store_->size, false);
    if (own->size) std::memcpy(own->data, store_->data, own->size);
    store_ = std::move(own);
  }
  return store_->data;
}

// The file is held as shared and const, so other holders must not see it change:
// ReplaceColourTable edits a copy of it, and BeginPixelWrite merely drops this picture's
// reference.
void TPicture::KeepRunLengthFile(std::shared_ptr<const std::vector<std::uint8_t>> file) {
  rleFile_ = std::move(file);
}

// Has to run before WritableRow is used for a change. It makes the store private, drops the kept
// run-length file, which would no longer match the pixels, and on the first write clears the bits
// of each row that belong to no pixel.
void TPicture::BeginPixelWrite() {
  BitsToFill();
  rleFile_.reset();
  if (written_) return;
  written_ = true;
  // Rows of a file may carry anything in their padding; a written picture is saved with zeros
  // there, and in the unused low bits of the last byte of 1- and 4-bit rows. Pixel writes never
  // touch those bits, so clearing them once is enough.
  const std::uint64_t bits = static_cast<std::uint64_t>(format_.width) * static_cast<unsigned>(format_.bitsPerPixel);
  // For 10 pixels of 1 bit, used is 2 bytes and spare is 6 bits, so the mask below keeps the top
  // two bits (0xC0) of the second byte.
  const std::size_t used = static_cast<std::size_t>((bits + 7) / 8);
  const unsigned spare = static_cast<unsigned>(used * 8 - bits);
  // Rows that fill their stride exactly have nothing to clear. This also covers width 0, where
  // used - 1 would not be a valid position.
  if (used == stride_ && spare == 0) return;
  for (int j = 0; j < format_.height; ++j) {
    std::uint8_t* row = store_->data + static_cast<std::size_t>(j) * stride_;
    if (spare != 0) row[used - 1] = static_cast<std::uint8_t>(row[used - 1] & (0xFFu << spare));
    std::memset(row + used, 0, stride_ - used);
  }
}

const std::uint8_t* TPicture::Row(int j) const {
  // Callers count rows from the top. Unless the format is topDown, the bottom row comes first in
  // memory: with height 3, row 0 is the third one stored.
  const int memoryRow = format_.topDown ? j : format_.height - 1 - j;
  return store_->data + static_cast<std::size_t>(memoryRow) * stride_;
}

// Doesn't detach the store itself, so BeginPixelWrite must come first; otherwise the write would
// show in copies that share the bytes.
std::uint8_t* TPicture::WritableRow(int j) {
  const int memoryRow = format_.topDown ? j : format_.height - 1 - j;
  return store_->data + static_cast<std::size_t>(memoryRow) * stride_;
}

int TPicture::NearestIndex(TColor color) const {
  // Entries beyond what the pixel depth can address are left out, so the result fits in a pixel.
  const std::size_t limit = std::min<std::size_t>(format_.colourTable.size(),
                                                  std::size_t{1} << format_.bitsPerPixel);
  int best = 0;
  // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so the first entry is
  // taken at once. Later entries must be strictly nearer, so among equals the lowest index wins;
  // an empty table gives 0.
  int bestDistance = 1 << 30;
  for (std::size_t k = 0; k < limit; ++k) {
    const TColor t = format_.colourTable[k];
    const int dr = RedOf(t) - RedOf(color);
    const int dg = GreenOf(t) - GreenOf(color);
    const int db = BlueOf(t) - BlueOf(color);
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(k);
    }
  }
  return best;
}

// Lists the colour indices that occur in the pixels, ordered by where each first appears when the
// picture is walked column by column from the top left. Pictures above 8 bits have no indices and
// give an empty list.
std::vector<int> TPicture::IndicesInScanOrder() const {
  const int bpp = format_.bitsPerPixel;
  if (bpp > 8) return {};
  // The scan position of the first pixel of each index, found row by row in memory order,
  // which is much faster on large pictures than walking the columns.
  constexpr std::uint64_t kUnused = UINT64_MAX;
  std::vector<std::uint64_t> first(std::size_t{1} << bpp, kUnused);
  const auto height = static_cast<std::uint64_t>(format_.height);
  for (int j = 0; j < format_.height; ++j) {
    const std::uint8_t* row = Row(j);
    for (int i = 0; i < format_.width; ++i) {
      const unsigned index = bpp == 8 ? row[i]
                             : bpp == 4 ? (row[i >> 1] >> ((i & 1) ? 0 : 4)) & 15u
                                        : (row[i >> 3] >> (7 - (i & 7))) & 1u;
      // Numbers the pixels down each column. With height 3, pixel (0, 2) is 2 and pixel (1, 0) is
      // 3, so the former counts as earlier although its row is read later. That is why the minimum
      // is kept rather than the first hit.
      const std::uint64_t position = static_cast<std::uint64_t>(i) * height + static_cast<std::uint64_t>(j);
      if (position < first[index]) first[index] = position;
    }
  }
  std::vector<int> used;
  for (std::size_t k = 0; k < first.size(); ++k) {
    if (first[k] != kUnused) used.push_back(static_cast<int>(k));
  }
  // A pixel holds one index, so no two indices share a first position and the order has no ties.
  std::sort(used.begin(), used.end(), [&](int a, int b) { return first[a] < first[b]; });
  return used;
}

void TPicture::ReplaceColourTable(const std::vector<TColor>& table) {
  const std::size_t old = format_.colourTable.size();
  // The table may grow up to what the depth can address but not shrink, so entries that existed
  // before stay defined.
  if (format_.bitsPerPixel > 8 || table.size() < old ||
      table.size() > (std::size_t{1} << format_.bitsPerPixel)) {
    throw EInvalidGraphic();
  }
  if (rleFile_ && table.size() != old) {
    // The kept file has no room for more entries: decoded pixels save uncompressed instead.
    rleFile_.reset();
  } else if (rleFile_) {
    // A run-length file has an information header followed directly by its 4-byte entries.
    auto file = std::make_shared<std::vector<std::uint8_t>>(*rleFile_);
    std::uint8_t* bytes = file->data();
    // The information header begins with its own length, which leads to the first table entry
    // whatever size of header the file has.
    const std::size_t start = bmp::kFileHeaderSize + std::size_t{bmp::Get32(bytes + bmp::kFileHeaderSize)};
    // Checked before any entry is written, so the patch stays inside the copy. On a throw the
    // picture keeps both its old file and its old table.
    if (start + 4 * old > file->size()) throw EInvalidGraphic();
    for (std::size_t k = 0; k < old; ++k) {
      // The reserved fourth byte keeps the value it has in the file.
      std::uint8_t* entry = bytes + start + 4 * k;  // blue, green, red, reserved
      entry[0] = static_cast<std::uint8_t>(BlueOf(table[k]));
      entry[1] = static_cast<std::uint8_t>(GreenOf(table[k]));
      entry[2] = static_cast<std::uint8_t>(RedOf(table[k]));
    }
    rleFile_ = std::move(file);
  }
  format_.colourTable = table;
}

TColor TPicture::Pixel(int i, int j) const {
  // The conversion to unsigned turns a negative coordinate into a huge one (-1 becomes
  // 4294967295), so one comparison rejects both ends of the range.
  if (static_cast<unsigned>(i) >= static_cast<unsigned>(format_.width) ||
      static_cast<unsigned>(j) >= static_cast<unsigned>(format_.height)) {
    return 0;
  }
  const std::uint8_t* row = Row(j);
  switch (format_.bitsPerPixel) {
    case 1:
      // The leftmost pixel sits in the highest bit: i = 10 is byte 1, shifted down by 5. In the
      // 4-bit case below, even columns use the high half of the byte.
      return IndexColour((row[i >> 3] >> (7 - (i & 7))) & 1);
    case 4:
      return IndexColour((row[i >> 1] >> ((i & 1) ? 0 : 4)) & 15);
    case 8:
      return IndexColour(row[i]);
    case 16:
      // The codec is built anew on each call, which suits single pixels; the whole-picture scans
      // build theirs once.
      return TCodec(Masks()).Decode(Load16(row + 2 * static_cast<std::size_t>(i)));
    case 24: {
      const std::uint8_t* p = row + 3 * static_cast<std::size_t>(i);
      return MakeColor(p[2], p[1], p[0]);
    }
    default: {
      const std::uint8_t* p = row + 4 * static_cast<std::size_t>(i);
      if (StandardLayout32()) return MakeColor(p[2], p[1], p[0]);
      return TCodec(Masks()).Decode(Load32(p));
    }
  }
}

void TPicture::SetPixel(int i, int j, TColor color) {
  if (static_cast<unsigned>(i) >= static_cast<unsigned>(format_.width) ||
      static_cast<unsigned>(j) >= static_cast<unsigned>(format_.height)) {
    return;
  }
  // Comes after the range check, so a write outside the picture neither detaches the store nor
  // drops the kept file. It comes before the row pointer is taken because it may replace the
  // store.
  BeginPixelWrite();
  std::uint8_t* row = WritableRow(j);
  switch (format_.bitsPerPixel) {
    case 1: {
      const int bit = 7 - (i & 7);
      std::uint8_t& b = row[i >> 3];
      // Clears this pixel's bit before setting it, leaving the seven neighbours in the byte as
      // they are.
      b = static_cast<std::uint8_t>((b & ~(1 << bit)) | (NearestIndex(color) << bit));
      break;
    }
    case 4: {
      const int shift = (i & 1) ? 0 : 4;
      std::uint8_t& b = row[i >> 1];
      b = static_cast<std::uint8_t>((b & ~(0xF << shift)) | (NearestIndex(color) << shift));
      break;
    }
    case 8:
      row[i] = static_cast<std::uint8_t>(NearestIndex(color));
      break;
    case 16:
      Store16(row + 2 * static_cast<std::size_t>(i), TCodec(Masks()).Encode(color));
      break;
    case 24: {
      std::uint8_t* p = row + 3 * static_cast<std::size_t>(i);
      p[0] = static_cast<std::uint8_t>(BlueOf(color));
      p[1] = static_cast<std::uint8_t>(GreenOf(color));
      p[2] = static_cast<std::uint8_t>(RedOf(color));
      break;
    }
    default:
      // Stores all four bytes, so bits under none of the masks become 0 whatever they held before.
      Store32(row + 4 * static_cast<std::size_t>(i), TCodec(Masks()).Encode(color));
      break;
  }
}

void TPicture::MapLevels(const TLevelMap& map, TRaster& dest, int stopI, int stopJ) const {
  auto* out = dynamic_cast<TPicture*>(&dest);
  const int w = format_.width;
  const int h = format_.height;
  const int bpp = format_.bitsPerPixel;
  // The paths below copy raw pixels of one depth between rows of equal length, so a different kind
  // of raster, size or depth goes to the general version in the base class. The masks and colour
  // tables may still differ.
  if (out == nullptr || out->Width() != w || out->Height() != h || out->BitsPerPixel() != bpp) {
    TRaster::MapLevels(map, dest, stopI, stopJ);
    return;
  }
  const TStop stop{std::clamp(stopI, 0, w), std::clamp(stopJ, 0, h), w};
  // Leaving here when no pixel is covered keeps the destination's store shared and its run-length
  // file in place.
  if (w == 0 || h == 0 || (stop.stopI == 0 && stop.stopJ == 0)) return;

  // The destination becomes writable first: when it is this picture, or shares its storage,
  // the source rows are read from the storage as it is after that.
  out->BeginPixelWrite();

  if (bpp <= 8) {
    // Correct each table entry once; a pixel then only maps its index.
    const unsigned entries = 1u << bpp;
    std::array<std::uint8_t, 256> index{};
    for (unsigned k = 0; k < entries; ++k) {
      // The colour is looked up in this picture's table and matched against the destination's, so
      // the two tables need not agree.
      index[k] = static_cast<std::uint8_t>(out->NearestIndex(map.Apply(IndexColour(k))));
    }
    // For packed formats, the mapping of a whole byte of pixels.
    std::array<std::uint8_t, 256> byteMap{};
    const int perByte = 8 / bpp;
    const unsigned pixelMask = entries - 1;
    for (unsigned byte = 0; byte < 256; ++byte) {
      unsigned mapped = 0;
      for (int q = 0; q < perByte; ++q) {
        const int shift = 8 - bpp * (q + 1);
        // Pixels are packed from the high end of the byte. At 4 bits, if index 1 maps to 7 and
        // index 2 to 0, the byte 0x12 becomes 0x70.
        mapped |= static_cast<unsigned>(index[(byte >> shift) & pixelMask]) << shift;
      }
      byteMap[byte] = static_cast<std::uint8_t>(mapped);
    }
    for (int j = 0; j < h; ++j) {
      const std::size_t n = stop.Count(j);
      const std::uint8_t* s = Row(j);
      std::uint8_t* d = out->WritableRow(j);
      if (bpp == 8) {
        // Each position is read before the same position is written, so this works when source and
        // destination are one picture.
        for (std::size_t k = 0; k < n; ++k) d[k] = index[s[k]];
        continue;
      }
      // With 11 covered pixels of 1 bit, one whole byte goes through byteMap and the remaining 3
      // pixels are handled singly below.
      const std::size_t whole = n / perByte;
      for (std::size_t k = 0; k < whole; ++k) d[k] = byteMap[s[k]];
      // The pixels of a last, partly covered byte; the others in it stay.
      for (std::size_t q = 0; q < n % perByte; ++q) {
        const int shift = 8 - bpp * static_cast<int>(q + 1);
        const unsigned v = index[(s[whole] >> shift) & pixelMask];
        // Replaces just this pixel's bits. When both rows are the same memory, the later pixels of
        // the byte are still unmapped when their turn comes.
        d[whole] = static_cast<std::uint8_t>((d[whole] & ~(pixelMask << shift)) | (v << shift));
      }
    }
  } else if (bpp == 16) {
    // Every 16-bit value maps through one table.
    const TCodec from(Masks());
    const TCodec to(out->Masks());
    std::vector<std::uint16_t> table(65536);
    for (std::uint32_t v = 0; v < 65536; ++v) {
      table[v] = static_cast<std::uint16_t>(to.Encode(map.Apply(from.Decode(v))));
    }
    for (int j = 0; j < h; ++j) {
      const std::size_t n = stop.Count(j);
      const std::uint8_t* s = Row(j);
      std::uint8_t* d = out->WritableRow(j);
      for (std::size_t k = 0; k < n; ++k) Store16(d + 2 * k, table[Load16(s + 2 * k)]);
    }
  } else if (bpp == 24) {
    for (int j = 0; j < h; ++j) MapRow<3>(Row(j), out->WritableRow(j), stop.Count(j), map);
  } else if (StandardLayout32() && out->StandardLayout32()) {
    for (int j = 0; j < h; ++j) MapRow<4>(Row(j), out->WritableRow(j), stop.Count(j), map, 0);
  } else {
    // A table over all 32-bit values would be far too large, so the channels are tabulated
    // separately and the level map is applied to each pixel.
    const TTableCodec from(Masks());
    const TTableCodec to(out->Masks());
    for (int j = 0; j < h; ++j) {
      const std::size_t n = stop.Count(j);
      const std::uint8_t* s = Row(j);
      std::uint8_t* d = out->WritableRow(j);
      for (std::size_t k = 0; k < n; ++k) {
        Store32(d + 4 * k, to.Encode(map.Apply(from.Decode(Load32(s + 4 * k)))));
      }
    }
  }
}

TPoints TPicture::LevelBounds() const {
  TPoints p;
  const int w = format_.width;
  const int h = format_.height;
  const int bpp = format_.bitsPerPixel;
  // A picture without pixels returns the bounds as they are initially constructed, with no colour
  // included.
  if (w == 0 || h == 0) return p;
  const std::size_t n = static_cast<std::size_t>(w);

  if (bpp <= 8) {
    // Which indices occur, then the bounds over their colours. Packed rows are first
    // gathered as whole bytes and unpacked once.
    std::array<bool, 256> seen{};
    std::array<bool, 256> seenByte{};
    const int perByte = 8 / bpp;
    const unsigned pixelMask = (1u << bpp) - 1;
    const std::size_t whole = n / perByte;
    for (int j = 0; j < h; ++j) {
      const std::uint8_t* s = Row(j);
      if (bpp == 8) {
        for (std::size_t k = 0; k < n; ++k) seen[s[k]] = true;
        continue;
      }
      for (std::size_t k = 0; k < whole; ++k) seenByte[s[k]] = true;
      // Stops at the picture's width, so leftover bits in the last byte of a row aren't taken for
      // colours of the picture.
      for (std::size_t q = 0; q < n % perByte; ++q) {
        seen[(s[whole] >> (8 - bpp * static_cast<int>(q + 1))) & pixelMask] = true;
      }
    }
    // At 8 bits the rows above mark the indices directly and seenByte stays empty, so this loop
    // adds nothing.
    for (unsigned byte = 0; byte < 256; ++byte) {
      if (!seenByte[byte]) continue;
      for (int q = 0; q < perByte; ++q) seen[(byte >> (8 - bpp * (q + 1))) & pixelMask] = true;
    }
    for (unsigned k = 0; k < 256; ++k) {
      if (seen[k]) p.Include(IndexColour(k));
    }
  } else if (bpp == 16) {
    // Marking the values first limits the decoding to one per distinct value, at most 65536
    // however large the picture is.
    std::vector<bool> seen(65536);
    for (int j = 0; j < h; ++j) {
      const std::uint8_t* s = Row(j);
      for (std::size_t k = 0; k < n; ++k) seen[Load16(s + 2 * k)] = true;
    }
    const TCodec codec(Masks());
    for (std::uint32_t v = 0; v < 65536; ++v) {
      if (seen[v]) p.Include(codec.Decode(v));
    }
  } else if (bpp == 24) {
    for (int j = 0; j < h; ++j) AccumulateBounds<3>(Row(j), n, p);
  } else if (StandardLayout32()) {
    for (int j = 0; j < h; ++j) AccumulateBounds<4>(Row(j), n, p);
  } else {
    const TTableCodec codec(Masks());
    for (int j = 0; j < h; ++j) {
      const std::uint8_t* s = Row(j);
      for (std::size_t k = 0; k < n; ++k) p.Include(codec.Decode(Load32(s + 4 * k)));
    }
  }
  return p;
}

// Fills out with width * height values, top row first and without padding between rows, so the
// caller must supply room for that many.
void TPicture::ToArgb32(std::uint32_t* out) const {
  const int w = format_.width;
  const int h = format_.height;
  const int bpp = format_.bitsPerPixel;
  if (w == 0 || h == 0) return;
  const std::size_t n = static_cast<std::size_t>(w);

  if (bpp <= 8) {
    std::array<std::uint32_t, 256> argb{};
    // Each table colour is converted once, and the pixel loops below then only look up their
    // index.
    for (unsigned k = 0; k < (1u << bpp); ++k) argb[k] = ToArgb(IndexColour(k));
    for (int j = 0; j < h; ++j, out += n) {
      const std::uint8_t* s = Row(j);
      if (bpp == 8) {
        for (std::size_t k = 0; k < n; ++k) out[k] = argb[s[k]];
      } else if (bpp == 4) {
        for (std::size_t k = 0; k < n; ++k) out[k] = argb[(s[k >> 1] >> ((k & 1) ? 0 : 4)) & 15];
      } else {
        for (std::size_t k = 0; k < n; ++k) out[k] = argb[(s[k >> 3] >> (7 - (k & 7))) & 1];
      }
    }
  } else if (bpp == 16) {
    const TCodec codec(Masks());
    // A table pays off once the picture has more pixels than the table has entries.
    std::vector<std::uint32_t> argb;
    if (n * static_cast<std::size_t>(h) >= 65536) {
      argb.resize(65536);
      for (std::uint32_t v = 0; v < 65536; ++v) argb[v] = ToArgb(codec.Decode(v));
    }
    for (int j = 0; j < h; ++j, out += n) {
      const std::uint8_t* s = Row(j);
      for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t v = Load16(s + 2 * k);
        out[k] = argb.empty() ? ToArgb(codec.Decode(v)) : argb[v];
      }
    }
  } else if (bpp == 24) {
    for (int j = 0; j < h; ++j, out += n) {
      const std::uint8_t* s = Row(j);
      for (std::size_t k = 0; k < n; ++k, s += 3) {
        // The bytes of a 24-bit pixel lie in the order blue, green, red.
        out[k] = 0xFF000000u | (static_cast<std::uint32_t>(s[2]) << 16) |
                 (static_cast<std::uint32_t>(s[1]) << 8) | s[0];
      }
    }
  } else if (StandardLayout32()) {
    for (int j = 0; j < h; ++j, out += n) {
      const std::uint8_t* s = Row(j);
      // The standard layout already has the colour bits where the result wants them. The top byte
      // is replaced with 255, so whatever the pixel holds there doesn't reach the output.
      for (std::size_t k = 0; k < n; ++k) out[k] = 0xFF000000u | (Load32(s + 4 * k) & 0xFFFFFF);
    }
  } else {
    const TTableCodec codec(Masks());
    for (int j = 0; j < h; ++j, out += n) {
      const std::uint8_t* s = Row(j);
      for (std::size_t k = 0; k < n; ++k) out[k] = ToArgb(codec.Decode(Load32(s + 4 * k)));
    }
  }
}

}  // namespace detint
