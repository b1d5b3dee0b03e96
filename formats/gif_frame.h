// The first frame of a GIF file, read from its bytes without decoding a pixel: its size, and how
// many of its pixels its compressed data gives before it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace detint::formats {

struct TGifFrame {
  int width = 0, height = 0;
  // The pixels the frame's LZW data gives before its end code or its last block, at most
  // width x height. GIF decoders fill the rest of a frame whose data ends early with the
  // background, so a file that holds fewer pixels than its frame claims would read as a picture of
  // made-up rows.
  std::uint64_t coded = 0;
};

// The first frame of the GIF file in bytes; nullopt when the bytes end before the frame's data
// does (a cut file) or hold codes no LZW decoder takes, which the decoder then names.
std::optional<TGifFrame> FirstGifFrame(const std::uint8_t* bytes, std::size_t size);

}  // namespace detint::formats
