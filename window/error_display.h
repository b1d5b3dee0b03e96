// The display of errors that end a command: a modal box with the stop icon and one OK button.
#pragma once

#include <QString>
#include <functional>
#include <string_view>

class QWidget;

namespace detint {

// The box's text: the message, with "." added when the code of its last character is above that
// of "." (so a message ending in a Japanese character gets one, one ending in a blank does not).
QString ErrorText(std::string_view message);

// The application title: the program file's name without its folder, cut at its first ".", with
// every character after the first in lower case.
QString ApplicationTitle(const QString& programFilePath);

// Shows the box; a test puts a recorder in its place.
using TMessageBox = std::function<void(QWidget* owner, const QString& text, const QString& caption)>;
// Replaces how the box is shown; an empty function brings back the real box.
void SetMessageBox(TMessageBox box);

// Shows message (UTF-8) in the box, captioned with the application title, owned by the active window.
void ShowError(QWidget* owner, std::string_view message);

// Runs one command. Whatever escapes it is shown with ShowError and goes no further, so no
// exception ever reaches Qt's event loop; the window then goes on as before.
void RunCommand(QWidget* owner, const std::function<void()>& command) noexcept;

}  // namespace detint
