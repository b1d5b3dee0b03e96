// Running a libvips step in the module: its failure becomes EFormatError, with libvips' reason.
#pragma once

#include <string>
#include <vips/vips8>

#include "formats/errors.h"
#include "formats/read_limits.h"
#include "formats/vips/vips_load.h"

namespace detint::formats {

// Runs a libvips step, turning its failure into EFormatError with what the step was doing.
template <class Step>
auto Vips(const TText& doing, Step&& step) {
  try {
    return step();
  } catch (const vips::VError& e) {
    throw EFormatError(Tr("%1: %2", doing, Reason(e)));
  }
}

// The limits SetReadLimits gave the module, for every read.
const TReadLimits& ModuleReadLimits();

}  // namespace detint::formats
