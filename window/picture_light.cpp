// The picture's own light in the window.
#include "window/picture_light.h"

#include <string>
#include <vector>

namespace detint {

// The one place the window asks for a picture's light. The choice is detint-cli's default,
// --model auto; its warnings concern outputs the window does not write.
removal::TLight OwnLight(const formats::TPicture& picture) {
  std::vector<std::string> warnings;
  return removal::PictureLight(removal::TLightChoice{}, picture.DeclaredLight(), picture.Grey(), warnings);
}

bool IsSrgb(const removal::TLight& light) { return light.model == tmSRGB; }

namespace {

// The light by what declares it: a profile by its description.
QString LightName(const removal::TLight& light) {
  const QString description = QString::fromStdString(light.description);
  if (light.name == "profile") return QStringLiteral("プロファイル: %1").arg(description);
  // The exponent of gAMA's tone curve, as detint-cli's report gives it (1/gAMA, five digits).
  if (light.name == "png-gama" && light.gamma)
    return QStringLiteral("PNG gAMA: ガンマ %1").arg(QString::number(*light.gamma, 'g', 5));
  if (light.name == "exif-adobe-rgb") return QStringLiteral("EXIF: Adobe RGB (1998)");
  return description.isEmpty() ? QString::fromStdString(light.name) : description;
}

}  // namespace

QString LightNote(const removal::TLight& light) {
  if (IsSrgb(light)) return QString();
  return QStringLiteral("%1 の光で補正します").arg(LightName(light));
}

QString PlainSrgbNote(const removal::TLight& own) {
  return QStringLiteral("sRGB の曲線で補正します（%1 の光は使いません）").arg(LightName(own));
}

}  // namespace detint
