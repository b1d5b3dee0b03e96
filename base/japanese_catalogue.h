// The Japanese catalogue (po/ja.po compiled by msgfmt) as bytes in the program, generated at build time.
#pragma once

#include <cstddef>

namespace detint {

extern const unsigned char kJapaneseCatalogue[];
extern const std::size_t kJapaneseCatalogueSize;

}  // namespace detint
