// The display of errors that end a command, and the wrapper every command handler runs through.
#include "window/error_display.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <exception>

#include "colour/errors.h"

namespace detint {

namespace {

void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
  box.exec();
}

TMessageBox& CurrentMessageBox() {
  static TMessageBox box = ShowMessageBox;
  return box;
}

}  // namespace

QString ErrorText(std::string_view message) {
  QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  // In UTF-8 the last character is a single byte below 0x80, or ends in a byte at or above 0x80
  // that belongs to a character of code 0x80 or more, which is above ".".
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += QLatin1Char('.');
  return text;
}

QString ApplicationTitle(const QString& programFilePath) {
  QString name = QFileInfo(programFilePath).fileName();
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

void SetMessageBox(TMessageBox box) { CurrentMessageBox() = box ? std::move(box) : TMessageBox(ShowMessageBox); }

void ShowError(QWidget* owner, std::string_view message) {
  QWidget* active = QApplication::activeWindow();
  CurrentMessageBox()(active ? active : owner, ErrorText(message),
                      ApplicationTitle(QCoreApplication::applicationFilePath()));
}

void RunCommand(QWidget* owner, const std::function<void()>& command) noexcept {
  try {
    try {
      command();
    } catch (const std::exception& e) {
      // A detint error's message is kept whole, a typed NUL included; what() would end there.
      const auto* error = dynamic_cast<const Exception*>(&e);
      ShowError(owner, error != nullptr ? std::string_view(error->Message()) : std::string_view(e.what()));
    } catch (...) {
      ShowError(owner, "Unknown error");
    }
  } catch (...) {
    // The box itself failed (out of memory while building it): nothing more can be shown, and
    // the exception must still not reach the event loop.
  }
}

}  // namespace detint
