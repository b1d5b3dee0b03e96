// Writing BMP files: the layout of a picture's file, handed to the safe writing of files.
#include "picture/bmp_writer.h"

#include <cerrno>
#include <cstdint>
#include <new>

#include "picture/bmp_format.h"
#include "picture/errors.h"
#include "picture/memory.h"

namespace detint {

namespace {

using namespace bmp;

// A file as two pieces: the headers, masks and colour table, then the pixel data, which is
// the picture's own storage (or the run-length-encoded file it was read from).
struct TParts {
  std::vector<std::uint8_t> head;
  const std::uint8_t* body = nullptr;
  std::size_t bodySize = 0;
};

// The body is borrowed, not copied: it points into the picture, so the picture must stay alive and
// unchanged while the parts are in use.
TParts Layout(const TBitmap& picture) {
  TParts parts;
  // The kept bytes are already a complete file with its own headers, so head stays empty and
  // nothing below applies.
  if (const auto& rle = picture.RunLengthFile()) {
    parts.body = rle->data();
    parts.bodySize = rle->size();
    return parts;
  }
  // An empty picture becomes a file of zero bytes, which Read turns back into an empty picture.
  // With just one side zero, headers are still written.
  if (picture.Width() == 0 && picture.Height() == 0) return parts;

  const THeaderValues& values = picture.HeaderValues();
  const bool core = values.coreHeader;
  const std::vector<TColor>& table = picture.ColourTable();
  const std::uint64_t entryBytes = core ? 3 : 4;
  const std::uint64_t headerSize = core ? kCoreHeaderSize : kInfoHeaderSize;
  const std::uint64_t maskBytes = picture.HasBitFields() ? kMaskBytes : 0;
  // Summed in 64 bits so that the limit check sees the true size. An 8-bit picture with an info
  // header and 256 colours gives 14 + 40 + 0 + 256 * 4 = 1078.
  const std::uint64_t offset = kFileHeaderSize + headerSize + maskBytes + table.size() * entryBytes;
  const std::uint64_t fileSize = offset + picture.PixelBytes();
  // Only a colour table of billions of entries could break the 32-bit fields.
  if (fileSize > UINT32_MAX) throw EWriteError(EFBIG);
  CheckAvailableMemory(offset);
  try {
    parts.head.assign(static_cast<std::size_t>(offset), 0);
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryError();
  }

  std::uint8_t* p = parts.head.data();
  WriteFileHeader({true, static_cast<std::uint32_t>(fileSize), static_cast<std::uint32_t>(offset)}, p);
  p += kFileHeaderSize;
  const int bpp = picture.BitsPerPixel();
  if (core) {
    TCoreHeader h;
    h.width = static_cast<std::uint16_t>(picture.Width());
    h.height = static_cast<std::uint16_t>(picture.Height());
    h.bitsPerPixel = static_cast<std::uint16_t>(bpp);
    WriteCoreHeader(h, p);
  } else {
    TInfoHeader h;
    h.width = picture.Width();
    // A negative height marks rows stored top-down; Read recovers the flag from the sign.
    h.height = picture.TopDown() ? -picture.Height() : picture.Height();
    h.bitsPerPixel = static_cast<std::uint16_t>(bpp);
    h.compression = picture.HasBitFields() ? kBitFields : kRgb;
    h.imageSize = static_cast<std::uint32_t>(picture.PixelBytes());
    h.xPelsPerMeter = values.xPelsPerMeter;
    h.yPelsPerMeter = values.yPelsPerMeter;
    // A table's real length is written even where the kept header value is 0, so 256 entries give
    // 256.
    h.coloursUsed = table.empty() ? values.coloursUsed : static_cast<std::uint32_t>(table.size());
    h.importantColours = picture.PixelsWritten() ? 0 : values.importantColours;
    WriteInfoHeader(h, p);
  }
  p += headerSize;
  // The masks sit between header and table, where Read looks for them after a header too short to
  // contain them.
  if (maskBytes != 0) {
    const TChannelMasks m = picture.Masks();
    WriteMasks({m.red, m.green, m.blue}, p);
    p += maskBytes;
  }
  for (const TColor c : table) {
    p[0] = static_cast<std::uint8_t>(BlueOf(c));
    p[1] = static_cast<std::uint8_t>(GreenOf(c));
    p[2] = static_cast<std::uint8_t>(RedOf(c));
    p += entryBytes;  // the reserved byte of a 4-byte entry stays 0
  }
  parts.body = picture.Bits();
  parts.bodySize = picture.PixelBytes();
  return parts;
}

}  // namespace

void SaveBmp(const TBitmap& picture, const std::string& path) { SaveBmp(picture, path, SystemFileWriter()); }

void SaveBmp(const TBitmap& picture, const std::string& path, const TFileWriter& writer) {
  const TParts parts = Layout(picture);
  // The pieces point into parts and the picture, and their order is the file's order. Layout has
  // finished by now, so its errors come before any writing starts.
  const TBytePiece pieces[] = {{parts.head.data(), parts.head.size()}, {parts.body, parts.bodySize}};
  WriteFileSafely(path, pieces, writer);
}

std::vector<std::uint8_t> EncodeBmp(const TBitmap& picture) {
  TParts parts = Layout(picture);
  std::vector<std::uint8_t> bytes = std::move(parts.head);
  try {
    // The body never lies inside bytes, so growing the vector cannot invalidate the source range.
    // An empty picture adds a null range of length 0.
    bytes.insert(bytes.end(), parts.body, parts.body + parts.bodySize);
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryError();
  }
  return bytes;
}

}  // namespace detint
