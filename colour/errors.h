// The floating-point faults of the colour computations, with the exact messages shown.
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
  EInvalidOp() : EMathError("不正な浮動小数点数演算命令") {}
};

class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError("0 による浮動小数点数除算") {}
};

class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError("浮動小数点数のオーバーフロー") {}
};

}  // namespace detint
