// Qt's own texts (file dialog labels, message box buttons) in the user's language.
#pragma once

#include <QLocale>

class QTranslator;

namespace detint {

// Installs Qt's translations for locale from Qt's translations folder into the application, so
// that the dialogs Qt builds speak that language. Returns the installed translator, owned by the
// application, or null where Qt has none for the locale (the texts then stay English).
QTranslator* InstallQtTranslations(const QLocale& locale = QLocale());

}  // namespace detint
