// Correcting a picture read through libvips with the per-channel level table of a removal.
#include "cli/image_removal.h"

namespace detint::cli {

formats::TImage RemoveThroughTable(const formats::TImage& source, const TLevelTable& table) {
  if (!table.faultless) {
    for (int i = 0; i < source.Width(); ++i) {
      for (int j = 0; j < source.Height(); ++j) {
        const TFault fault = table.FaultOf(source.Pixel(i, j));
        if (fault != TFault::None) Raise(fault);
      }
    }
  }
  return source.Mapped(table.map);
}

}  // namespace detint::cli
