// Choosing the reader of an input by what the probe saw.
#include "formats/picture_reader.h"

#include "formats/bmp/bmp_input.h"
#include "formats/vips/sample_input.h"

namespace detint::formats {

std::unique_ptr<TPictureReader> TPictureReader::Open(const TProbe& probe) {
  const TReadFormat format = probe.Format();
  if (format == TReadFormat::Bmp) return OpenBmpInput(probe);
  return OpenSampleInput(probe, format);
}

}  // namespace detint::formats
