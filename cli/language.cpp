// detint-cli in the user's language: its catalogue, found beside the program.
#include "cli/language.h"

#include <filesystem>
#include <system_error>

#include "base/text.h"

namespace detint::cli {

std::string CatalogueFolder() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = (program.parent_path() / DETINT_LOCALE_FROM_PROGRAM).lexically_normal();
    if (std::filesystem::is_directory(beside, ec)) return beside.string();
  }
  return DETINT_INSTALL_LOCALEDIR;
}

void SpeakUserLanguage() { UseUserLanguage(CatalogueFolder()); }

}  // namespace detint::cli
