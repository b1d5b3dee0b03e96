// Reading BMP files: headers, masks, colour table, plain and run-length-encoded pixel data.
//
// The file is treated as hostile: every offset and size product is computed in 64 bits and
// checked against the file's length before use, and allocations are bounded by the file's
// length or by the picture size limit.
#include "picture/bmp_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "picture/bmp_format.h"
#include "picture/errors.h"
#include "picture/memory.h"
#include "picture/sizes.h"

namespace detint {

namespace {

using namespace bmp;

// Random access to the bytes of a file.
class TSource {
 public:
  virtual ~TSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies n bytes from offset; the caller has checked that they lie within Size().
  virtual void ReadAt(std::uint64_t offset, void* dst, std::size_t n) = 0;
};

class TMemorySource : public TSource {
 public:
  TMemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, void* dst, std::size_t n) override {
    if (n != 0) std::memcpy(dst, data_ + offset, n);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

class TFileSource : public TSource {
 public:
  TFileSource(int fd, std::uint64_t size, const TFileReader& reader) : fd_(fd), size_(size), reader_(reader) {}
  std::uint64_t Size() const override { return size_; }
  void ReadAt(std::uint64_t offset, void* dst, std::size_t n) override {
    auto* p = static_cast<std::uint8_t*>(dst);
    while (n > 0) {
      const std::size_t chunk = std::min<std::size_t>(n, std::size_t{1} << 30);
      const ssize_t r = reader_.pread(fd_, p, chunk, static_cast<off_t>(offset));
      if (r < 0 && errno == EINTR) continue;
      // A device error, or a file that shrank while being read.
      if (r <= 0) throw EReadError(r < 0 ? errno : 0);
      p += r;
      offset += static_cast<std::uint64_t>(r);
      n -= static_cast<std::size_t>(r);
    }
  }

 private:
  int fd_;
  std::uint64_t size_;
  const TFileReader& reader_;
};

class TFile {
 public:
  explicit TFile(int fd) : fd_(fd) {}
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
  ~TFile() { ::close(fd_); }

 private:
  int fd_;
};

// Decodes run-length-encoded pixels (8 or 4 bits) into bottom-up rows. Pixels the runs never
// set keep index 0; runs, absolute runs and deltas that leave the picture are clipped. Every
// step consumes input, so the work is bounded by the input length and the picture size.
// Returns the number of rows decoded whole when the data ends before the end-of-bitmap mark and
// before the last row is whole, and -1 when it ends properly.
std::int64_t DecodeRunLength(const std::uint8_t* in, std::size_t n, int bpp, int width, int height, std::uint8_t* bits,
                             std::size_t stride) {
  std::int64_t x = 0;
  std::int64_t y = 0;
  auto put = [&](std::int64_t px, unsigned index) {
    if (px >= width) return;
    std::uint8_t* row = bits + static_cast<std::size_t>(y) * stride;
    if (bpp == 8) {
      row[px] = static_cast<std::uint8_t>(index);
    } else {
      std::uint8_t& b = row[px >> 1];
      b = (px & 1) ? static_cast<std::uint8_t>((b & 0xF0) | index)
                   : static_cast<std::uint8_t>((b & 0x0F) | (index << 4));
    }
  };
  std::size_t k = 0;
  bool ended = false;
  while (k + 2 <= n && y < height) {
    const std::uint8_t count = in[k];
    const std::uint8_t value = in[k + 1];
    k += 2;
    if (count > 0) {
      // An encoded run: one index (8 bits) or two alternating indices (4 bits).
      const std::int64_t end = std::min<std::int64_t>(x + count, width);
      for (std::int64_t px = x; px < end; ++px) {
        put(px, bpp == 8 ? value : ((px - x) & 1) ? (value & 0x0F) : (value >> 4));
      }
      x += count;
    } else if (value == kEndOfLine) {
      x = 0;
      ++y;
    } else if (value == kEndOfBitmap) {
      ended = true;
      break;
    } else if (value == kDelta) {
      if (k + 2 > n) break;
      x += in[k];
      y += in[k + 1];
      k += 2;
    } else {
      // An absolute run of `value` indices, padded to a whole number of 16-bit words.
      const std::size_t bytes = bpp == 8 ? value : (value + 1u) / 2;
      const std::size_t available = std::min(bytes, n - k);
      for (unsigned q = 0; q < value; ++q) {
        const std::size_t at = bpp == 8 ? q : q / 2;
        if (at >= available) break;
        const std::uint8_t b = in[k + at];
        put(x + q, bpp == 8 ? b : (q & 1) ? (b & 0x0F) : (b >> 4));
      }
      x += value;
      k += std::min(bytes + (bytes & 1), n - k);
    }
  }
  // A last row whose runs reached the right edge is whole even without its end marks.
  const std::int64_t whole = y + (x >= width ? 1 : 0);
  return ended || whole >= height ? -1 : whole;
}

TBitmap Read(TSource& in, std::uint64_t maxPixelBytes, TReadNotes* notes) {
  const std::uint64_t size = in.Size();
  if (size == 0) return TBitmap();

  std::uint8_t fileBytes[kFileHeaderSize];
  if (size < kFileHeaderSize) throw EReadError();
  in.ReadAt(0, fileBytes, kFileHeaderSize);
  const TFileHeader fileHeader = ParseFileHeader(fileBytes);
  if (!fileHeader.signature) throw EInvalidGraphic();
  const std::uint64_t pixelOffset = fileHeader.pixelOffset;

  // The header size, then the header in full; fields it is too short for read as 0.
  std::uint8_t info[kHeaderWithMasks + 4] = {};
  if (size < kFileHeaderSize + 4) throw EReadError();
  in.ReadAt(kFileHeaderSize, info, 4);
  const std::uint32_t headerSize = Get32(info);
  if (headerSize > size - kFileHeaderSize) throw EReadError();
  if (headerSize > 4) {
    in.ReadAt(kFileHeaderSize + 4, info + 4, std::min<std::size_t>(headerSize, sizeof info) - 4);
  }
  const std::uint64_t headerEnd = kFileHeaderSize + static_cast<std::uint64_t>(headerSize);

  const bool core = headerSize == kCoreHeaderSize;
  std::int64_t width, height;
  unsigned planes, bpp;
  std::uint32_t compression = kRgb, imageSize = 0, coloursUsed = 0;
  THeaderValues header;
  if (core) {
    const TCoreHeader h = ParseCoreHeader(info);
    width = h.width;
    height = h.height;
    planes = h.planes;
    bpp = h.bitsPerPixel;
    header.coreHeader = true;
  } else {
    const TInfoHeader h = ParseInfoHeader(info);
    width = h.width;
    height = h.height;
    planes = h.planes;
    bpp = h.bitsPerPixel;
    compression = h.compression;
    imageSize = h.imageSize;
    header.xPelsPerMeter = h.xPelsPerMeter;
    header.yPelsPerMeter = h.yPelsPerMeter;
    coloursUsed = header.coloursUsed = h.coloursUsed;
    header.importantColours = h.importantColours;
  }

  if (planes != 1) throw EInvalidGraphic();

  // The masks and the colour table are read before the format is judged, so a file that ends
  // inside them fails as a short file whatever else its header says.
  // Channel masks: inside a header of 52 bytes or more, otherwise right after the header.
  std::uint64_t tableStart = headerEnd;
  const bool bitFields = compression == kBitFields;
  TChannelMasks masks;
  if (bitFields && (bpp == 16 || bpp == 32) && headerSize != kOs2HeaderSize) {
    const std::uint8_t* m = info + kInfoHeaderSize;
    std::uint8_t after[kMaskBytes];
    if (headerSize < kHeaderWithMasks) {
      if (size - headerEnd < kMaskBytes) throw EReadError();
      in.ReadAt(headerEnd, after, kMaskBytes);
      tableStart += kMaskBytes;
      m = after;
    }
    const TMasks parsed = ParseMasks(m);
    masks = {parsed.red, parsed.green, parsed.blue};
  }

  // The colour table: colours-used entries, or by default 2^bits for up to 8 bits.
  const std::uint64_t entries = (!core && coloursUsed != 0) ? coloursUsed : (bpp <= 8 ? (1u << bpp) : 0);
  const std::uint64_t entryBytes = core ? 3 : 4;
  if (entries * entryBytes > size - tableStart) throw EReadError();

  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    throw EInvalidGraphic();
  }
  const bool rle = compression == kRle8 || compression == kRle4;
  if (compression > kBitFields || (compression == kRle8 && bpp != 8) || (compression == kRle4 && bpp != 4) ||
      (bitFields && bpp != 16 && bpp != 32) || (bitFields && headerSize == kOs2HeaderSize) || width < 0 ||
      (rle && height < 0)) {
    throw EInvalidGraphic();
  }
  const std::int64_t rows = height < 0 ? -height : height;
  const std::uint64_t stride = RowStride(static_cast<std::uint64_t>(width), bpp);
  if (rows > 0x7FFFFFFF || !ProductWithin(static_cast<std::uint64_t>(rows), stride, maxPixelBytes)) {
    throw OutOfMemoryError();
  }

  TBitmapFormat format;
  format.width = static_cast<int>(width);
  format.height = static_cast<int>(rows);
  format.bitsPerPixel = static_cast<int>(bpp);
  format.topDown = height < 0;
  format.bitFields = bitFields;
  format.masks = masks;

  CheckAvailableMemory(entries * sizeof(TColor));
  try {
    format.colourTable.resize(static_cast<std::size_t>(entries));
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryError();
  }
  constexpr std::size_t kChunk = 4096;
  std::uint8_t raw[kChunk * 4];
  for (std::uint64_t first = 0; first < entries; first += kChunk) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, entries - first));
    in.ReadAt(tableStart + first * entryBytes, raw, count * entryBytes);
    for (std::size_t q = 0; q < count; ++q) {
      const std::uint8_t* e = raw + q * entryBytes;
      format.colourTable[first + q] = MakeColor(e[2], e[1], e[0]);
    }
  }
  const std::uint64_t tableEnd = tableStart + entries * entryBytes;
  format.header = header;

  // The pixel data starts where the file header says when that is a place it can start;
  // files with a gap before their pixels, or a short core colour table, need this.
  const std::uint64_t start = (pixelOffset >= headerEnd && pixelOffset < size) ? pixelOffset : tableEnd;

  TBitmap picture(std::move(format));
  const std::uint64_t total = picture.PixelBytes();
  std::uint64_t length = (compression == kRgb || imageSize == 0) ? total : imageSize;
  length = std::min(length, size - std::min(start, size));

  if (!rle) {
    // Pixel data missing from a short file stays zero.
    const std::size_t n = static_cast<std::size_t>(std::min(length, total));
    if (n != 0) in.ReadAt(start, picture.BitsToFill(), n);
    if (notes != nullptr && n < total) {
      notes->pixelDataShort = true;
      notes->completeRows = static_cast<std::int64_t>(n / picture.Stride());
    }
    return picture;
  }

  // A run-length-encoded picture keeps its file's bytes for saving it unchanged.
  CheckAvailableMemory(size);
  std::shared_ptr<std::vector<std::uint8_t>> file;
  try {
    file = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryError();
  }
  in.ReadAt(0, file->data(), file->size());
  if (total != 0) {
    const std::int64_t rowsDecoded =
        DecodeRunLength(file->data() + start, static_cast<std::size_t>(length), static_cast<int>(bpp), picture.Width(),
                        picture.Height(), picture.BitsToFill(), picture.Stride());
    if (notes != nullptr && rowsDecoded >= 0) {
      notes->pixelDataShort = true;
      notes->completeRows = rowsDecoded;
    }
  }
  picture.KeepRunLengthFile(std::move(file));
  return picture;
}

TBitmap ReadOpen(int fd, const std::string& path, TReadNotes* notes, const TFileReader& reader) {
  struct stat st;
  if (::fstat(fd, &st) != 0) throw EFOpenError(FullPath(path), errno);
  if (S_ISDIR(st.st_mode)) throw EFOpenError(FullPath(path), EISDIR);
  if (!S_ISREG(st.st_mode)) throw EFOpenError(FullPath(path), EINVAL);
  TFileSource source(fd, static_cast<std::uint64_t>(st.st_size), reader);
  return Read(source, kMaxPixelBytes, notes);
}

}  // namespace

TFileReader SystemFileReader() {
  TFileReader reader;
  reader.pread = [](int fd, void* buffer, std::size_t n, off_t offset) { return ::pread(fd, buffer, n, offset); };
  return reader;
}

TBitmap LoadBmp(const std::string& path) { return LoadBmp(path, nullptr); }

TBitmap LoadBmp(const std::string& path, TReadNotes* notes) { return LoadBmp(path, notes, SystemFileReader()); }

TBitmap LoadBmp(const std::string& path, TReadNotes* notes, const TFileReader& reader) {
  // Non-blocking, so that a named pipe given as the file cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw EFOpenError(FullPath(path), errno);
  TFile file(fd);
  return ReadOpen(fd, path, notes, reader);
}

TBitmap LoadBmpFrom(int fd, const std::string& path, TReadNotes* notes) {
  return ReadOpen(fd, path, notes, SystemFileReader());
}

TBitmap ReadBmp(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixelBytes, TReadNotes* notes) {
  TMemorySource source(data, size);
  return Read(source, std::min(maxPixelBytes, kMaxPixelBytes), notes);
}

}  // namespace detint
