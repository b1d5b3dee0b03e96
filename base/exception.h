// The base of every error detint reports: an exception that carries the exact message the user is
// shown. Below every other folder, so that each can define its own errors on it.
#pragma once

#include <stdexcept>
#include <string>

namespace detint {

// The message is UTF-8 and is shown to the user as it stands, whole: a text the user typed may
// hold a NUL character, where what() would end.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message), message_(message) {}
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

}  // namespace detint
