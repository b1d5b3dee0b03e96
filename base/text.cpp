// Messages rendered in English, in the window's Japanese, or in the user's language.
#include "base/text.h"

#include <libintl.h>

#include <atomic>
#include <clocale>
#include <cstdint>
#include <cstring>

#include "base/japanese_catalogue.h"

namespace detint {

namespace {

constexpr char kDomain[] = "detint";

std::atomic<bool> gUserLanguage{false};

template <typename Translate>
void Render(const TText& text, const Translate& translate, std::string& out) {
  if (text.Id() == nullptr) {
    out += text.LiteralText();
    return;
  }
  const char* pattern = translate(text.Id());
  // Values are put in as they are, never read for %n again: a file name holding "%1" stays itself.
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && static_cast<std::size_t>(p[1] - '1') < text.Values().size()) {
      Render(text.Values()[static_cast<std::size_t>(p[1] - '1')], translate, out);
      ++p;
    } else {
      out += *p;
    }
  }
}

template <typename Translate>
std::string Rendered(const TText& text, const Translate& translate) {
  std::string out;
  Render(text, translate, out);
  return out;
}

// A compiled catalogue (GNU .mo): a header, then two tables of (length, offset) pairs, the
// English texts sorted by their bytes and their translations in the same order.
class TMoCatalogue {
 public:
  TMoCatalogue(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {
    if (size_ < 28 || Word(0) != 0x950412deu) return;
    count_ = Word(8);
    originals_ = Word(12);
    translations_ = Word(16);
    if (originals_ > size_ || translations_ > size_ || count_ > (size_ - originals_) / 8 ||
        count_ > (size_ - translations_) / 8)
      count_ = 0;
  }

  // The translation of id, or id itself where there is none.
  const char* Find(const char* id) const {
    const std::string_view key(id);
    std::uint32_t low = 0, high = count_;
    while (low < high) {
      const std::uint32_t mid = low + (high - low) / 2;
      const std::string_view original = Entry(originals_, mid);
      if (original < key) {
        low = mid + 1;
      } else if (key < original) {
        high = mid;
      } else {
        const std::string_view translation = Entry(translations_, mid);
        return translation.empty() || translation.data() == nullptr ? id : translation.data();
      }
    }
    return id;
  }

 private:
  std::uint32_t Word(std::size_t at) const {
    std::uint32_t w;
    std::memcpy(&w, bytes_ + at, 4);
    return w;
  }
  // Entry k of a table; msgfmt ends every text with a NUL beyond its length.
  std::string_view Entry(std::uint32_t table, std::uint32_t k) const {
    const std::uint32_t length = Word(table + 8 * std::size_t{k}), offset = Word(table + 8 * std::size_t{k} + 4);
    if (offset > size_ || length >= size_ - offset) return {};
    return std::string_view(reinterpret_cast<const char*>(bytes_) + offset, length);
  }

  const unsigned char* bytes_;
  std::size_t size_;
  std::uint32_t count_ = 0, originals_ = 0, translations_ = 0;
};

const TMoCatalogue& JapaneseCatalogue() {
  static const TMoCatalogue catalogue(kJapaneseCatalogue, kJapaneseCatalogueSize);
  return catalogue;
}

}  // namespace

TText TText::Literal(std::string text) {
  TText t;
  t.literal_ = std::move(text);
  return t;
}

std::string English(const TText& text) {
  return Rendered(text, [](const char* id) { return id; });
}

std::string Japanese(const TText& text) {
  return Rendered(text, [](const char* id) { return JapaneseCatalogue().Find(id); });
}

std::string Say(const TText& text) {
  if (!gUserLanguage.load(std::memory_order_acquire)) return English(text);
  return Rendered(text, [](const char* id) { return static_cast<const char*>(::dgettext(kDomain, id)); });
}

void UseUserLanguage(const std::string& localeDir) {
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  ::bindtextdomain(kDomain, localeDir.c_str());
  // The messages go out as UTF-8 whatever the locale's character set, as file names and the
  // rest of the output do.
  ::bind_textdomain_codeset(kDomain, "UTF-8");
  gUserLanguage.store(true, std::memory_order_release);
}

}  // namespace detint
