// The errors of detint: exceptions that carry the exact message the user is shown.
#pragma once

#include <stdexcept>
#include <string>

namespace detint {

// Base of every error detint reports. The message is UTF-8 and is shown to the user as it stands,
// whole: a text the user typed may hold a NUL character, where what() would end.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message), message_(message) {}
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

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
