// The light the window's sRGB pair of removals corrects a picture in: the picture's own, chosen
// as detint-cli's --model auto chooses it, and what the window says of it.
#pragma once

#include <QString>

#include "formats/picture.h"
#include "removal/light.h"

namespace detint {

// The light a picture read from its file declares: its ICC profile's curves, or the sRGB curve
// where it declares none, or one whose curves are sRGB's or give no model.
removal::TLight OwnLight(const formats::TPicture& picture);

// Whether a light is the sRGB curve itself, which the sRGB pair applies anyway.
bool IsSrgb(const removal::TLight& light);

// What the picture's tooltip and the box after opening say of its light, as
// "プロファイル: Adobe RGB (1998) の光で補正します"; empty for sRGB.
QString LightNote(const removal::TLight& light);

// The note while the user has switched a picture of its own light back to the sRGB curve.
QString PlainSrgbNote(const removal::TLight& own);

}  // namespace detint
