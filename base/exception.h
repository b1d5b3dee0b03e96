// The base of every error detint reports: an exception that carries the exact message the user is
// shown. Below every other folder, so that each can define its own errors on it.
#pragma once

#include <stdexcept>
#include <string>

#include "base/text.h"

namespace detint {

// The language Message() is in: English, or the Japanese the window shows for the errors of the
// computations and files it shares with detint-cli.
enum class TShownIn { English, Japanese };

// The message is UTF-8 and is shown to the user as it stands, whole: a text the user typed may
// hold a NUL character, where what() would end. Text() is the same message to be said in another
// language (Say(e.Text()) in detint-cli).
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message)
      : std::runtime_error(message), message_(message), text_(TText::Literal(message)) {}
  explicit Exception(TText text, TShownIn shown = TShownIn::English)
      : Exception(shown == TShownIn::Japanese ? Japanese(text) : English(text), text) {}
  const std::string& Message() const { return message_; }
  const TText& Text() const { return text_; }

 private:
  Exception(const std::string& message, const TText& text)
      : std::runtime_error(message), message_(message), text_(text) {}

  std::string message_;
  TText text_;
};

}  // namespace detint
