// The first frame of a GIF file, read from its bytes without decoding a pixel: its place and size
// on the file's screen, and how many of its pixels its compressed data gives before it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/text.h"

namespace detint::formats {

struct TGifFrame {
  // The logical screen the file gives, and the frame's place (its left and top edges) and size.
  int screenWidth = 0, screenHeight = 0;
  int left = 0, top = 0, width = 0, height = 0;
  // The pixels the frame's LZW data gives before its end code, its last block or a code no LZW
  // decoder takes (where every decoder stops), at most width x height. GIF decoders fill the rest
  // of a frame whose data ends early with the background, so a file that holds fewer pixels than
  // its frame claims would read as a picture of made-up rows. None when the bytes end before the
  // frame's data does (a cut file), which the decoder then names.
  std::optional<std::uint64_t> coded;
};

// The first frame of the GIF file in bytes; nullopt when the bytes end before the frame's
// descriptor does, or give the trailer or a block of no known kind before any frame, which the
// decoder then names.
std::optional<TGifFrame> FirstGifFrame(const std::uint8_t* bytes, std::size_t size);

// Why the GIF file in bytes holds no picture to read, from its first frame, or nullopt when it
// may hold one: a frame of no pixels, a frame that does not fit in its screen (GIF89a,
// section 20: "Each image must fit within the boundaries of the Logical Screen"),
// a frame whose data gives no pixel, or one whose data ends before its pixels do. libnsgif reads
// each of these without a word as a picture of background (a frame beyond its screen grows the
// picture; a screen wider or higher than 2048 pixels is taken as 1 x 1 first), which can be tens
// of thousands of rows that no byte of the file gave. Only the screen's size and the frame's size
// and place decide, then the count of the frame's pixels: no pixel is decoded.
std::optional<TText> FirstGifFrameFault(const std::uint8_t* bytes, std::size_t size);

}  // namespace detint::formats
