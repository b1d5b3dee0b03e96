// detint's main routine: creates the application and its one window, runs the event loop, exits with 0.
#include <QApplication>

#include "window/form1.h"
#include "window/translations.h"

int main(int argc, char* argv[]) {
  QApplication Application(argc, argv);
  // The file dialogs and the message box buttons in the user's language.
  detint::InstallQtTranslations();
  // The window comes from the stored form description with every control, default and the
  // sample picture; nothing else runs at start-up.
  detint::TForm1 Form1;
  Form1.show();
  // The loop returns once the main window has closed, which ends the program.
  Application.exec();
  return 0;
}
