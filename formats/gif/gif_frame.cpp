// Walking a GIF file's blocks to its first frame, and counting the pixels of its LZW data.
#include "formats/gif/gif_frame.h"

#include <array>
#include <string>
#include <vector>

namespace detint::formats {

namespace {

// The frame's data blocks (each a length byte and that many bytes, the last of length 0) from at,
// joined; nullopt when the file ends before the last block.
std::optional<std::vector<std::uint8_t>> DataBlocks(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
  std::vector<std::uint8_t> data;
  for (;;) {
    if (at >= size) return std::nullopt;
    const std::size_t length = bytes[at++];
    if (length == 0) return data;
    if (size - at < length) return std::nullopt;
    data.insert(data.end(), bytes + at, bytes + at + length);
    at += length;
  }
}

// Skips the blocks of an extension from at; the offset after them, or nullopt at the file's end.
std::optional<std::size_t> SkipBlocks(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
  for (;;) {
    if (at >= size) return std::nullopt;
    const std::size_t length = bytes[at++];
    if (length == 0) return at;
    if (size - at < length) return std::nullopt;
    at += length;
  }
}

// The pixels LZW data of codes starting at minimum + 1 bits gives, up to limit: up to its end
// code, the end of its data, or a code no decoder takes, where every decoder stops. Only each
// table entry's length is kept: the count needs no pixel.
std::uint64_t CodedPixels(const std::vector<std::uint8_t>& data, int minimum, std::uint64_t limit) {
  constexpr int kMaxCodes = 4096;
  const int clear = 1 << minimum, end = clear + 1;
  std::array<std::uint32_t, kMaxCodes> length{};
  for (int c = 0; c < clear; ++c) length[c] = 1;
  int next = clear + 2, bits = minimum + 1, previous = -1;
  std::uint64_t pixels = 0;
  std::uint32_t buffer = 0;
  int held = 0;
  std::size_t at = 0;
  while (pixels < limit) {
    while (held < bits && at < data.size()) {
      buffer |= std::uint32_t{data[at++]} << held;
      held += 8;
    }
    if (held < bits) break;  // the data ends without an end code
    const int code = static_cast<int>(buffer & ((1u << bits) - 1));
    buffer >>= bits;
    held -= bits;
    if (code == clear) {
      next = clear + 2;
      bits = minimum + 1;
      previous = -1;
      continue;
    }
    if (code == end) break;
    if (previous < 0) {
      if (code >= clear) break;
      pixels += 1;
      previous = code;
      continue;
    }
    if (code > next || (code == next && next >= kMaxCodes)) break;
    const std::uint32_t emitted = code == next ? length[previous] + 1 : length[code];
    if (next < kMaxCodes) {
      length[next] = length[previous] + 1;
      ++next;
      if (next == (1 << bits) && bits < 12) ++bits;
    }
    pixels += emitted;
    previous = code;
  }
  return pixels < limit ? pixels : limit;
}

}  // namespace

std::optional<TGifFrame> FirstGifFrame(const std::uint8_t* bytes, std::size_t size) {
  const auto u16 = [&](std::size_t at) { return bytes[at] | bytes[at + 1] << 8; };
  // The header (6 bytes), the logical screen (7), then its colour table when it has one.
  if (size < 13) return std::nullopt;
  TGifFrame frame;
  frame.screenWidth = u16(6);
  frame.screenHeight = u16(8);
  std::size_t at = 13;
  if ((bytes[10] & 0x80) != 0) at += 3 * (std::size_t{2} << (bytes[10] & 7));
  while (at < size) {
    const std::uint8_t kind = bytes[at++];
    if (kind == 0x21) {  // an extension: its label, then its blocks
      if (at >= size) return std::nullopt;
      const std::optional<std::size_t> after = SkipBlocks(bytes, size, at + 1);
      if (!after) return std::nullopt;
      at = *after;
    } else if (kind == 0x2c) {  // an image: its place and size, its colour table, then its data
      if (size - at < 10) return std::nullopt;
      frame.left = u16(at);
      frame.top = u16(at + 2);
      frame.width = u16(at + 4);
      frame.height = u16(at + 6);
      const std::uint8_t flags = bytes[at + 8];
      at += 9;
      if ((flags & 0x80) != 0) at += 3 * (std::size_t{2} << (flags & 7));
      if (at >= size) return frame;
      const int minimum = bytes[at];
      if (minimum < 1 || minimum > 11) {
        // A code size no LZW decoder starts from: libnsgif reads such a frame as background.
        frame.coded = 0;
        return frame;
      }
      const std::optional<std::vector<std::uint8_t>> data = DataBlocks(bytes, size, at + 1);
      if (!data) return frame;
      frame.coded = CodedPixels(*data, minimum, std::uint64_t(frame.width) * std::uint64_t(frame.height));
      return frame;
    } else {
      return std::nullopt;  // the trailer before any image, or a block of no known kind
    }
  }
  return std::nullopt;
}

std::optional<TText> FirstGifFrameFault(const std::uint8_t* bytes, std::size_t size) {
  const std::optional<TGifFrame> frame = FirstGifFrame(bytes, size);
  if (!frame) return std::nullopt;
  const TGifFrame& f = *frame;
  if (f.width == 0 || f.height == 0) return Tr("the GIF's first frame is empty: %1 x %2 pixels", f.width, f.height);
  if (f.left + f.width > f.screenWidth || f.top + f.height > f.screenHeight) {
    return Tr("the GIF's first frame, %1 x %2 pixels at %3, %4, does not fit in its screen of %5 x %6 pixels", f.width,
              f.height, f.left, f.top, f.screenWidth, f.screenHeight);
  }
  if (!f.coded) return std::nullopt;
  if (*f.coded == 0) return Tr("the GIF's first frame holds no image data");
  if (*f.coded < std::uint64_t(f.width) * std::uint64_t(f.height)) {
    return Tr("the data of the GIF's first frame ends after %1 of its %2 x %3 pixels", *f.coded, f.width, f.height);
  }
  return std::nullopt;
}

}  // namespace detint::formats
