// detint-cli in the user's language: its catalogue, found beside the program.
#pragma once

#include <string>

namespace detint::cli {

// The folder of the compiled catalogues (<language>/LC_MESSAGES/detint.mo): share/locale of the
// prefix the program is installed in, which the build tree repeats beside the program's folder,
// so that the program finds its messages installed and uninstalled alike.
std::string CatalogueFolder();

// Says detint-cli's messages in the language of the user's locale from now on.
void SpeakUserLanguage();

}  // namespace detint::cli
