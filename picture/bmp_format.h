// The BMP file layout shared by the reader and the writer, and little-endian field access.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/little_endian.h"

namespace detint::bmp {

// File header, 14 bytes:
//   0  2  signature "BM"
//   2  4  file size (not trusted when reading)
//   6  2  reserved
//   8  2  reserved
//  10  4  pixel offset: where the pixel data starts
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kPixelOffsetField = 10;

// Core header, 12 bytes (header size 12), colour table entries of 3 bytes (blue, green, red):
//   0  4  header size
//   4  2  width (unsigned)
//   6  2  height (unsigned; always bottom-up)
//   8  2  planes, must be 1
//  10  2  bits per pixel
constexpr std::uint32_t kCoreHeaderSize = 12;

// Information header, any other size n (40; 52 and 56 with masks; 64 for the OS/2 variant;
// 108 and 124 for the version 4 and 5 headers). Fields beyond n read as 0. Colour table
// entries of 4 bytes (blue, green, red, reserved).
//   0  4  header size
//   4  4  width (signed; negative is invalid)
//   8  4  height (signed; negative means top-down rows)
//  12  2  planes, must be 1
//  14  2  bits per pixel: 1, 4, 8, 16, 24 or 32
//  16  4  compression: 0 none, 1 RLE8, 2 RLE4, 3 bit fields
//  20  4  image size: bytes of pixel data (may be 0 for compression 0)
//  24  4  horizontal resolution, pixels per metre
//  28  4  vertical resolution, pixels per metre
//  32  4  colours used: colour table entries (0: 2^bits for up to 8 bits, else none)
//  36  4  important colours
//  40 12  red, green and blue masks (headers of 52 bytes or more; compression 3)
// A 40-byte header with compression 3 is followed by the three masks instead.
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kHeaderWithMasks = 52;
constexpr std::uint32_t kOs2HeaderSize = 64;  // its compression 3 means Huffman coding
constexpr std::size_t kMaskBytes = 12;

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

// Run-length escapes: a zero count followed by one of these, or by an absolute run length.
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kDelta = 2;

// The field accessors, also reachable as bmp::Get32 and so on.
using detint::Get16;
using detint::Get32;
using detint::Put16;
using detint::Put32;

// Each header as its fields, with one parse (from its bytes, as laid out above) and one write
// (into a buffer of its size) per header, so no other code knows an offset.
struct TFileHeader {
  bool signature = true;  // starts with "BM"; the write always puts it
  std::uint32_t fileSize = 0;
  std::uint32_t pixelOffset = 0;
};
TFileHeader ParseFileHeader(const std::uint8_t* bytes);  // kFileHeaderSize bytes
void WriteFileHeader(const TFileHeader& header, std::uint8_t* bytes);

struct TCoreHeader {
  std::uint16_t width = 0, height = 0, planes = 1, bitsPerPixel = 0;
};
TCoreHeader ParseCoreHeader(const std::uint8_t* bytes);  // kCoreHeaderSize bytes
void WriteCoreHeader(const TCoreHeader& header, std::uint8_t* bytes);

struct TInfoHeader {
  std::uint32_t size = kInfoHeaderSize;
  std::int32_t width = 0, height = 0;
  std::uint16_t planes = 1, bitsPerPixel = 0;
  std::uint32_t compression = kRgb, imageSize = 0;
  std::int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
  std::uint32_t coloursUsed = 0, importantColours = 0;
};
TInfoHeader ParseInfoHeader(const std::uint8_t* bytes);  // kInfoHeaderSize bytes
void WriteInfoHeader(const TInfoHeader& header, std::uint8_t* bytes);

// The red, green and blue masks, kMaskBytes bytes.
struct TMasks {
  std::uint32_t red = 0, green = 0, blue = 0;
};
TMasks ParseMasks(const std::uint8_t* bytes);
void WriteMasks(const TMasks& masks, std::uint8_t* bytes);

// The picture's width and height as sizes, from the first size bytes of a file: those its core
// or information header gives, as soon as the file's first 26 bytes hold them, so that a picture
// too large can be refused before the rest of its header is read. A top-down picture's negative
// height counts as its size, and so does a negative width, which the reader refuses. 0 by 0 for
// fewer bytes.
struct TSides {
  std::uint64_t width = 0, height = 0;
};
TSides SidesOf(const std::uint8_t* file, std::size_t size);

}  // namespace detint::bmp
