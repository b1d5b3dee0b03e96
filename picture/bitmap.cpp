// The picture raster: its storage, shared by copies until a write, and pixel access per format.
#include "picture/bitmap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "picture/bmp_format.h"
#include "picture/errors.h"
#include "picture/little_endian.h"
#include "picture/memory.h"
#include "picture/pixel_codec.h"
#include "picture/sizes.h"

namespace detint {

using pixel::DefaultColourTable;
using pixel::TCodec;
using pixel::ValidBitsPerPixel;

// The pixel bytes, shared by copies until one of them writes.
struct TBitmap::TStore {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;

  TStore(std::size_t n, bool zeroed) : data(n ? AllocateBytes(n, zeroed) : nullptr), size(n) {}
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;
  ~TStore() { std::free(data); }
};

TBitmap::TBitmap() : TBitmap(TBitmapFormat{}) {}

TBitmap::TBitmap(int width, int height, int bitsPerPixel)
    : TBitmap([&] {
        TBitmapFormat f;
        f.width = width;
        f.height = height;
        f.bitsPerPixel = bitsPerPixel;
        f.colourTable = DefaultColourTable(bitsPerPixel);
        return f;
      }()) {}

TBitmap::TBitmap(TBitmapFormat format) : TBitmap(std::move(format), TStorage()) {}

// Storage from ReadyStorage holds zeros, as fresh storage does: the picture's pixels are zero
// either way.
TBitmap::TBitmap(TBitmapFormat format, TStorage&& storage) : format_(std::move(format)) {
  const int bpp = format_.bitsPerPixel;
  if (!ValidBitsPerPixel(bpp) || format_.width < 0 || format_.height < 0) throw EInvalidGraphic();
  if (bpp != 16 && bpp != 32) format_.bitFields = false;
  if (!format_.bitFields) format_.masks = {};
  const std::uint64_t stride = RowStride(static_cast<std::uint64_t>(format_.width), static_cast<unsigned>(bpp));
  const std::uint64_t rows = static_cast<std::uint64_t>(format_.height);
  if (!ProductWithin(rows, stride, kMaxPixelBytes)) throw OutOfMemoryError();
  const std::uint64_t bytes = stride * rows;
  stride_ = static_cast<std::size_t>(stride);
  if (storage && storage.use_count() == 1 && storage->size == bytes) {
    store_ = std::move(storage);
  } else {
    store_ = std::make_shared<TStore>(static_cast<std::size_t>(bytes), true);
  }
}

TChannelMasks TBitmap::Masks() const {
  if (format_.bitFields) return format_.masks;
  if (format_.bitsPerPixel == 16) return kStandardMasks16;
  if (format_.bitsPerPixel == 32) return kStandardMasks32;
  return {};
}

bool TBitmap::StandardLayout32() const { return Masks() == kStandardMasks32; }

const std::uint8_t* TBitmap::Bits() const { return store_->data; }

std::uint8_t* TBitmap::BitsToFill() {
  if (store_.use_count() > 1) {
    TStorage own = OwnStorage();
    if (own->size) std::memcpy(own->data, store_->data, own->size);
    store_ = std::move(own);
  }
  offered_.storage.reset();  // a picture with storage of its own has no use for more
  return store_->data;
}

// Storage for this picture alone: what was offered for its next write, or else fresh storage.
TBitmap::TStorage TBitmap::OwnStorage() {
  if (offered_.storage) return std::exchange(offered_.storage, {});
  return std::make_shared<TStore>(store_->size, false);
}

TBitmap::TStorage TBitmap::ReadyStorage(std::size_t bytes) {
  auto storage = std::make_shared<TStore>(bytes, false);
  if (bytes != 0) std::memset(storage->data, 0, bytes);
  return storage;
}

bool TBitmap::AdoptStorage(TStorage&& storage) {
  if (!SharesStorage() || !storage || storage.use_count() != 1 || storage->size != store_->size) return false;
  offered_.storage = std::move(storage);
  return true;
}

void TBitmap::KeepRunLengthFile(std::shared_ptr<const std::vector<std::uint8_t>> file) { rleFile_ = std::move(file); }

void TBitmap::BeginWholeWrite() {
  if (store_.use_count() > 1) {
    // Storage of its own without a copy of what is about to be overwritten: the storage offered
    // for it, or fresh storage whose first touch is the write itself, which may be shared out
    // between threads. Its rows' padding is cleared below, as for any first pixel write.
    store_ = OwnStorage();
    written_ = false;
  }
  BeginPixelWrite();
}

void TBitmap::BeginPixelWrite() {
  BitsToFill();
  rleFile_.reset();
  if (written_) return;
  written_ = true;
  // Rows of a file may carry anything in their padding; a written picture is saved with zeros
  // there, and in the unused low bits of the last byte of 1- and 4-bit rows. Pixel writes never
  // touch those bits, so clearing them once is enough.
  const std::uint64_t bits = static_cast<std::uint64_t>(format_.width) * static_cast<unsigned>(format_.bitsPerPixel);
  const std::size_t used = static_cast<std::size_t>((bits + 7) / 8);
  const unsigned spare = static_cast<unsigned>(used * 8 - bits);
  if (used == stride_ && spare == 0) return;
  for (int j = 0; j < format_.height; ++j) {
    std::uint8_t* row = store_->data + static_cast<std::size_t>(j) * stride_;
    if (spare != 0) row[used - 1] = static_cast<std::uint8_t>(row[used - 1] & (0xFFu << spare));
    std::memset(row + used, 0, stride_ - used);
  }
}

const std::uint8_t* TBitmap::Row(int j) const {
  const int memoryRow = format_.topDown ? j : format_.height - 1 - j;
  return store_->data + static_cast<std::size_t>(memoryRow) * stride_;
}

std::uint8_t* TBitmap::WritableRow(int j) {
  const int memoryRow = format_.topDown ? j : format_.height - 1 - j;
  return store_->data + static_cast<std::size_t>(memoryRow) * stride_;
}

int TBitmap::NearestIndex(TColor color) const {
  const std::size_t limit = std::min<std::size_t>(format_.colourTable.size(), std::size_t{1} << format_.bitsPerPixel);
  int best = 0;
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

std::vector<int> TBitmap::IndicesInScanOrder() const {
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
      const unsigned index = bpp == 8   ? row[i]
                             : bpp == 4 ? (row[i >> 1] >> ((i & 1) ? 0 : 4)) & 15u
                                        : (row[i >> 3] >> (7 - (i & 7))) & 1u;
      const std::uint64_t position = static_cast<std::uint64_t>(i) * height + static_cast<std::uint64_t>(j);
      if (position < first[index]) first[index] = position;
    }
  }
  std::vector<int> used;
  for (std::size_t k = 0; k < first.size(); ++k) {
    if (first[k] != kUnused) used.push_back(static_cast<int>(k));
  }
  std::sort(used.begin(), used.end(), [&](int a, int b) { return first[a] < first[b]; });
  return used;
}

void TBitmap::ReplaceColourTable(const std::vector<TColor>& table) {
  const std::size_t old = format_.colourTable.size();
  if (format_.bitsPerPixel > 8 || table.size() < old || table.size() > (std::size_t{1} << format_.bitsPerPixel)) {
    throw EInvalidGraphic();
  }
  if (rleFile_ && table.size() != old) {
    // The kept file has no room for more entries: decoded pixels save uncompressed instead.
    rleFile_.reset();
  } else if (rleFile_) {
    // A run-length file has an information header followed directly by its 4-byte entries.
    auto file = std::make_shared<std::vector<std::uint8_t>>(*rleFile_);
    std::uint8_t* bytes = file->data();
    const std::size_t start =
        bmp::kFileHeaderSize + std::size_t{bmp::ParseInfoHeader(bytes + bmp::kFileHeaderSize).size};
    if (start + 4 * old > file->size()) throw EInvalidGraphic();
    for (std::size_t k = 0; k < old; ++k) {
      std::uint8_t* entry = bytes + start + 4 * k;  // blue, green, red, reserved
      entry[0] = static_cast<std::uint8_t>(BlueOf(table[k]));
      entry[1] = static_cast<std::uint8_t>(GreenOf(table[k]));
      entry[2] = static_cast<std::uint8_t>(RedOf(table[k]));
    }
    rleFile_ = std::move(file);
  }
  format_.colourTable = table;
}

TColor TBitmap::Pixel(int i, int j) const {
  if (static_cast<unsigned>(i) >= static_cast<unsigned>(format_.width) ||
      static_cast<unsigned>(j) >= static_cast<unsigned>(format_.height)) {
    return 0;
  }
  const std::uint8_t* row = Row(j);
  switch (format_.bitsPerPixel) {
    case 1:
      return IndexColour((row[i >> 3] >> (7 - (i & 7))) & 1);
    case 4:
      return IndexColour((row[i >> 1] >> ((i & 1) ? 0 : 4)) & 15);
    case 8:
      return IndexColour(row[i]);
    case 16:
      return TCodec(Masks()).Decode(Get16(row + 2 * static_cast<std::size_t>(i)));
    case 24: {
      const std::uint8_t* p = row + 3 * static_cast<std::size_t>(i);
      return MakeColor(p[2], p[1], p[0]);
    }
    default: {
      const std::uint8_t* p = row + 4 * static_cast<std::size_t>(i);
      if (StandardLayout32()) return MakeColor(p[2], p[1], p[0]);
      return TCodec(Masks()).Decode(Get32(p));
    }
  }
}

void TBitmap::SetPixel(int i, int j, TColor color) {
  if (static_cast<unsigned>(i) >= static_cast<unsigned>(format_.width) ||
      static_cast<unsigned>(j) >= static_cast<unsigned>(format_.height)) {
    return;
  }
  BeginPixelWrite();
  std::uint8_t* row = WritableRow(j);
  switch (format_.bitsPerPixel) {
    case 1: {
      const int bit = 7 - (i & 7);
      std::uint8_t& b = row[i >> 3];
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
      Put16(row + 2 * static_cast<std::size_t>(i), TCodec(Masks()).Encode(color));
      break;
    case 24: {
      std::uint8_t* p = row + 3 * static_cast<std::size_t>(i);
      p[0] = static_cast<std::uint8_t>(BlueOf(color));
      p[1] = static_cast<std::uint8_t>(GreenOf(color));
      p[2] = static_cast<std::uint8_t>(RedOf(color));
      break;
    }
    default:
      Put32(row + 4 * static_cast<std::size_t>(i), TCodec(Masks()).Encode(color));
      break;
  }
}

}  // namespace detint
