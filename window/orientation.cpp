// The window's side of the EXIF orientations: Qt's points, sizes, rectangles and images.
#include "window/orientation.h"

#include <QTransform>
#include <algorithm>
#include <cstdlib>

namespace detint {

QPoint TOrientation::StoredPixel(QPoint seen, QSize stored) const {
  const formats::TPixelAt at = formats::StoredPixel(exif_, {seen.x(), seen.y()}, stored.width(), stored.height());
  return {at.x, at.y};
}

QPoint TOrientation::SeenPixel(QPoint stored, QSize storedSize) const {
  const formats::TPixelAt at =
      formats::SeenPixel(exif_, {stored.x(), stored.y()}, storedSize.width(), storedSize.height());
  return {at.x, at.y};
}

TPixelRect TOrientation::SeenRect(const TPixelRect& stored, QSize storedSize) const {
  if (stored.Empty() || Plain()) return stored;
  const QPoint a = SeenPixel(QPoint(stored.left, stored.top), storedSize);
  const QPoint b = SeenPixel(QPoint(stored.left + stored.width - 1, stored.top + stored.height - 1), storedSize);
  TPixelRect seen;
  seen.left = std::min(a.x(), b.x());
  seen.top = std::min(a.y(), b.y());
  seen.width = std::abs(a.x() - b.x()) + 1;
  seen.height = std::abs(a.y() - b.y()) + 1;
  return seen;
}

// Qt's quarter turns of an image move whole rows at a time; a mirror after a quarter turn gives
// the transpositions.
QImage TOrientation::Turned(const QImage& stored) const {
  switch (exif_) {
    case 2:
      return stored.mirrored(true, false);
    case 3:
      return stored.mirrored(true, true);
    case 4:
      return stored.mirrored(false, true);
    case 5:
      return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
      return stored.transformed(QTransform().rotate(90));
    case 7:
      return stored.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8:
      return stored.transformed(QTransform().rotate(270));
    default:
      return stored;
  }
}

}  // namespace detint
