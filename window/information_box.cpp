// The box that tells the user something after a command succeeded.
#include "window/information_box.h"

#include <QApplication>
#include <QMessageBox>

#include "window/error_display.h"

namespace detint {

namespace {

void ShowInformationBox(QWidget* owner, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, owner);
  box.exec();
}

// The static is made on first use and handed out by reference, so SetInformationBox changes the
// very function that ShowInformation calls.
TInformationBox& CurrentInformationBox() {
  static TInformationBox box = ShowInformationBox;
  return box;
}

}  // namespace

void SetInformationBox(TInformationBox box) {
  // Calling an empty std::function throws, so the real box is stored in its place.
  CurrentInformationBox() = box ? std::move(box) : TInformationBox(ShowInformationBox);
}

void ShowInformation(QWidget* owner, const QString& text) {
  QWidget* active = QApplication::activeWindow();
  // No window is active while another application has the focus; the caller's owner then serves.
  CurrentInformationBox()(active ? active : owner, text, ApplicationTitle(QCoreApplication::applicationFilePath()));
}

}  // namespace detint
