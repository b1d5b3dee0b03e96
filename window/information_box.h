// The box that tells the user something after a command succeeded: an information icon, one OK button.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace detint {

// Shows the box; a test puts a recorder in its place.
using TInformationBox = std::function<void(QWidget* owner, const QString& text, const QString& caption)>;
// Replaces how the box is shown; an empty function brings back the real box.
void SetInformationBox(TInformationBox box);

// Shows text in the box, captioned with the application title, owned by the active window.
void ShowInformation(QWidget* owner, const QString& text);

}  // namespace detint
