// Messages in more than one language: each written in English in the sources, wrapped in Tr(),
// and translated through the catalogue po/<language>.po.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace detint {

// A message: its English text, where %1 to %9 stand for the values put in, and those values,
// each either a text shown as it stands (a file name, the system's reason, a number) or a message
// of its own, translated with it.
class TText {
 public:
  TText() = default;
  // A text that is never translated.
  static TText Literal(std::string text);
  // A message of the catalogue; id is its English text, a string literal.
  TText(const char* id, std::vector<TText> values) : id_(id), values_(std::move(values)) {}

  // The English text, for a message of the catalogue; null for a literal.
  const char* Id() const { return id_; }
  const std::string& LiteralText() const { return literal_; }
  const std::vector<TText>& Values() const { return values_; }

 private:
  const char* id_ = nullptr;
  std::string literal_;
  std::vector<TText> values_;
};

namespace text_detail {
inline TText Value(TText t) { return t; }
inline TText Value(std::string s) { return TText::Literal(std::move(s)); }
inline TText Value(const char* s) { return TText::Literal(s); }
inline TText Value(std::string_view s) { return TText::Literal(std::string(s)); }
template <std::integral N>
requires(!std::same_as<N, char> && !std::same_as<N, bool>) TText Value(N n) {
  return TText::Literal(std::to_string(n));
}
}  // namespace text_detail

// A message of the catalogue with its values. Every text a user reads is written this way:
//   throw EUsage(Tr("unknown option %1", name));
// which is what the catalogue check (xgettext --keyword=Tr) collects.
template <typename... Values>
TText Tr(const char* id, Values&&... values) {
  return TText(id, std::vector<TText>{text_detail::Value(std::forward<Values>(values))...});
}

// The message in English.
std::string English(const TText& text);

// The message as the window shows it in Japanese, from the Japanese catalogue built into the
// program, whatever the user's locale; English where the catalogue has no translation.
std::string Japanese(const TText& text);

// The message in the user's language once the program asked for it (UseUserLanguage); English
// until then, so that a program that does not ask (the window) never changes with the locale.
std::string Say(const TText& text);

// From now on Say() translates through the catalogue found in localeDir (its
// <language>/LC_MESSAGES/detint.mo), in the language of the locale's messages (LC_MESSAGES).
// Sets the locale's messages and character classes from the environment, nothing else: numbers
// are read and written the same way under every locale.
void UseUserLanguage(const std::string& localeDir);

}  // namespace detint
