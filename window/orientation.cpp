// The EXIF orientations: the first stored row and column are seen at the top left (1), top right
// (2, mirrored), bottom right (3, half a turn), bottom left (4, flipped), left top (5, transposed),
// right top (6, a quarter turn clockwise), right bottom (7, transversed) and left bottom (8, a
// quarter turn anticlockwise).
#include "window/orientation.h"

#include <QTransform>
#include <algorithm>
#include <cstdlib>

namespace detint {

QPoint TOrientation::StoredPixel(QPoint seen, QSize stored) const {
  const int x = seen.x();
  const int y = seen.y();
  const int w = stored.width();
  const int h = stored.height();
  switch (exif_) {
    case 2:
      return {w - 1 - x, y};
    case 3:
      return {w - 1 - x, h - 1 - y};
    case 4:
      return {x, h - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {y, h - 1 - x};
    case 7:
      return {w - 1 - y, h - 1 - x};
    case 8:
      return {w - 1 - y, x};
    default:
      return seen;
  }
}

QPoint TOrientation::SeenPixel(QPoint stored, QSize storedSize) const {
  // Each turn is undone by its inverse: the mirrors, the half turn and the transpositions by
  // themselves, a quarter turn by the other.
  const int inverse = exif_ == 6 ? 8 : exif_ == 8 ? 6 : exif_;
  return TOrientation(inverse).StoredPixel(stored, Seen(storedSize));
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
