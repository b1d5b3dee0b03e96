// detint's main routine: creates the application and its one window, loads a picture named on the
// command line, runs the event loop, exits with 0.
#include <QApplication>
#include <QStringList>

#include "window/form1.h"
#include "window/translations.h"

int main(int argc, char* argv[]) {
  QApplication Application(argc, argv);
  // The desktop entry installed as detint.desktop: window systems take the window's icon from it.
  QGuiApplication::setDesktopFileName(QStringLiteral("detint"));
  // The file dialogs and the message box buttons in the user's language.
  detint::InstallQtTranslations();
  // The window comes from the stored form description with every control, default and the
  // sample picture.
  detint::TForm1 Form1;
  Form1.show();
  // A file named on the command line (Qt's own options already taken out), as a file manager
  // passes it, is loaded once the loop runs; only the first one, as the window holds one picture.
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() > 1) Form1.LoadWhenStarted(arguments.at(1));
  // The loop returns once the main window has closed, which ends the program.
  Application.exec();
  return 0;
}
