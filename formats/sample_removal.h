// Correcting a picture of 8 or 16 bits per sample with the per-channel table of a removal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/level_table.h"
#include "formats/sample_raster.h"

namespace detint::formats {

// The picture with table applied to its colour channels (a grey one becomes RGB), alpha and
// metadata kept. When some pixel's levels make the removal fail, throws the error of the first
// such pixel in a column-major scan, as the removal of a BMP picture does, and makes nothing.
// A source given up (std::move) is corrected where its samples lie when it is RGB.
TSampleRaster RemoveThroughTable(TSampleRaster source, const TLevelTable& table);

// The same for a 16-bit picture with the 65536-entry table of a removal on the 16-bit scale: the
// result keeps 16 bits per sample, and a failing pixel is found in the same column-major scan.
TSampleRaster RemoveThroughTable(TSampleRaster source, const TSampleTable16& table);

// The same, written into ready where the result would otherwise take fresh storage and ready holds
// exactly its samples (RemovalSampleCount); ready is left as it is otherwise. The samples are the
// same either way.
TSampleRaster RemoveThroughTable(TSampleRaster source, const TSampleTable16& table, std::vector<std::uint16_t>&& ready);

// How many samples the result of a 16-bit removal of image holds: RGB, and alpha where image has it.
std::size_t RemovalSampleCount(const TSampleRaster& image);

// Storage for count 16-bit samples made ahead, on any thread, with each of its pages already
// touched: a removal written into it is spared the first touch of fresh memory, which on some
// machines costs more than the removal itself. Throws the out-of-memory system error when the
// machine clearly has not that much free, std::bad_alloc when it cannot be had.
std::vector<std::uint16_t> ReadySamples16(std::size_t count);

}  // namespace detint::formats
