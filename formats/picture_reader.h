// Reading any picture detint reads through one interface, whatever its format: the probe's one
// look at the input picks the reader, and every later step asks that reader.
#pragma once

#include <memory>
#include <optional>

#include "formats/passes.h"
#include "formats/picture.h"
#include "formats/picture_header.h"
#include "formats/probe.h"
#include "formats/read_limits.h"
#include "picture/bmp_reader.h"

namespace detint::formats {

// The reader of one input. Its implementations: BMP by our own reader (bmp_input); PNG, JPEG,
// TIFF and WebP read whole through libvips and in passes through the uncompressed-TIFF copy, the
// palette-PNG copy or libvips (sample_input, TPasses); GIF read whole through libvips.
class TPictureReader {
 public:
  // The reader for what the probe looked at, by the format of its first bytes; the probe must
  // outlive it. Throws as TProbe::Format() for an input of no format detint reads.
  static std::unique_ptr<TPictureReader> Open(const TProbe& probe);

  virtual ~TPictureReader() = default;

  // What the file's header says of the picture. A BMP picture's is read from its first bytes,
  // whatever they hold (the whole read says what is wrong with them); the others' as the passes
  // or the whole read find it, with their errors.
  virtual TPictureHeader ReadHeader() = 0;

  // The picture read whole. A BMP picture of more pixels than limits allow fails before its
  // pixels are read, and notes receives what its read noticed; the other formats are held to the
  // limits given to SetReadLimits. Throws the errors of the format's reader.
  virtual TPicture ReadWhole(const TReadLimits& limits, TReadNotes& notes) = 0;

  // The passes over the picture, a few rows at a time, opened on the first call; null for a
  // picture that is read whole only (BMP, GIF). Throws EFormatError, as the whole read does, for
  // a picture detint does not read.
  virtual TPasses* Passes() { return nullptr; }
};

}  // namespace detint::formats
