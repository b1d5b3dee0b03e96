// Correcting a picture with a colour table through its table, so no corrected colour is lost.
#pragma once

#include <functional>

#include "colour/raster.h"
#include "picture/bitmap.h"

namespace detint::removal {

// Corrects every pixel of source into result (a copy of source).
using TRemoval = std::function<void(const TRaster& source, TRaster& result)>;

// Runs remove on the colours of result's pixels. For a 1-, 4- or 8-bit picture it corrects the
// table entries the pixels use, in the order a pixel scan first meets them, so the same fault is
// raised first as in a scan of the pixels, and every pixel shows exactly its corrected colour
// while the picture keeps its format (writing the pixels would snap each corrected colour back
// to the nearest colour of the old table). Other pictures are corrected pixel by pixel.
void RemoveKeepingFormat(const TBitmap& source, TBitmap& result, const TRemoval& remove);

}  // namespace detint::removal
