// The floating-point faults of the colour computations, with the exact messages shown: the
// window shows them in Japanese, detint-cli in the user's language.
#pragma once

#include "base/exception.h"

namespace detint {

// Floating-point faults. They are detected by explicit checks before the operation that would
// produce an infinity or a NaN, so no such value ever exists.
class EMathError : public Exception {
 public:
  using Exception::Exception;
};

class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError(Tr("invalid floating-point operation"), TShownIn::Japanese) {}
};

class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError(Tr("floating-point division by zero"), TShownIn::Japanese) {}
};

class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError(Tr("floating-point overflow"), TShownIn::Japanese) {}
};

}  // namespace detint
