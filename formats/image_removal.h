// Correcting a picture of 8 or 16 bits per sample with the per-channel table of a removal.
#pragma once

#include "colour/level_table.h"
#include "formats/image.h"

namespace detint::formats {

// The picture with table applied to its colour channels (a grey one becomes RGB), alpha and
// metadata kept. When some pixel's levels make the removal fail, throws the error of the first
// such pixel in a column-major scan, as the removal of a BMP picture does, and makes nothing.
// A source given up (std::move) is corrected where its samples lie when it is RGB.
TSampleImage RemoveThroughTable(TSampleImage source, const TLevelTable& table);

// The same for a 16-bit picture with the 65536-entry table of a removal on the 16-bit scale: the
// result keeps 16 bits per sample, and a failing pixel is found in the same column-major scan.
TSampleImage RemoveThroughTable(TSampleImage source, const TSampleTable16& table);

}  // namespace detint::formats
