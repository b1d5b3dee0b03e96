// Inside the library: the caller's light as the removal layer takes it.
#pragma once

#include "detint/light.h"
#include "removal/light.h"

namespace detint::lib {

// Auto, for pixels that carry no profile, is sRGB. Throws Error for a gamma or maximum that is not
// a finite number.
removal::TLight InternalLight(const Light& light);

}  // namespace detint::lib
