// The main window's light of the picture: the sRGB pair in the light the picture declares, and the
// menu entry that switches it back to the sRGB curve.
#include <QMenu>

#include "window/error_display.h"
#include "window/form1.h"
#include "window/picture_light.h"

namespace detint {

// The entry and its separator join the picture's menu, before the file commands, only while the
// picture has a light of its own to switch from.
void TForm1::AddLightEntry() {
  plainSrgbAction_ = new QAction(QStringLiteral("sRGB の曲線で補正する（画像の光を使わない）"), this);
  plainSrgbAction_->setCheckable(true);
  lightSeparator_ = new QAction(this);
  lightSeparator_->setSeparator(true);
  connect(plainSrgbAction_, &QAction::toggled, this, [this] { RunCommand(this, [this] { ShowLight(); }); });
}

void TForm1::ShowLight() {
  QMenu* menu = view_->ContextMenu();
  const bool own = !IsSrgb(ownLight_);
  if (own && !menu->actions().contains(plainSrgbAction_)) {
    menu->insertAction(fileCommandsSeparator_, lightSeparator_);
    menu->insertAction(fileCommandsSeparator_, plainSrgbAction_);
  } else if (!own) {
    menu->removeAction(lightSeparator_);
    menu->removeAction(plainSrgbAction_);
  }
  view_->SetLightNote(!own                            ? QString()
                      : plainSrgbAction_->isChecked() ? PlainSrgbNote(ownLight_)
                                                      : LightNote(ownLight_));
}

removal::TLight TForm1::SrgbPairLight() const {
  if (IsSrgb(ownLight_) || plainSrgbAction_->isChecked()) return removal::DisplayLight(tmSRGB, TDisplayParams{});
  return ownLight_;
}

}  // namespace detint
