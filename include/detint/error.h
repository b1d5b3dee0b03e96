// The one error detint's library throws: the message detint-cli would print for the same fault.
#pragma once

#include <stdexcept>
#include <string>

#include "detint/export.h"

namespace detint::lib {

// Thrown by every call of the library for a fault of its input or of the work: an estimate or a
// removal that fails in floating point, a file that cannot be read or written, an option that
// does not apply. The message is UTF-8, as detint-cli prints it. Wrong arguments of a call (a
// picture of 2 channels, say) are std::invalid_argument instead.
class DETINT_API Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message);
};

}  // namespace detint::lib
