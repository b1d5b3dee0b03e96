// The error of a picture the formats library cannot read or write.
#pragma once

#include "base/exception.h"

namespace detint::formats {

// A picture that cannot be read or written in these formats; the message says why.
class EFormatError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace detint::formats
