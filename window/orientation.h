// How a picture's stored pixels are turned to be seen, by its EXIF orientation: sizes, pixels and
// rectangles between the stored picture and the picture as seen, and the turned image to draw.
#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

#include "colour/region_levels.h"
#include "formats/orientation.h"

namespace detint {

class TOrientation {
 public:
  // exif is the orientation tag's value, 1 to 8; any other value reads as 1, the rows as stored.
  explicit TOrientation(int exif = 1) : exif_(formats::KnownOrientation(exif)) {}

  int Exif() const { return exif_; }
  bool Plain() const { return exif_ == 1; }
  // Orientations 5 to 8 turn the picture a quarter: width and height swap.
  bool Transposed() const { return formats::Transposed(exif_); }

  // The size seen of a picture of the stored size.
  QSize Seen(QSize stored) const { return Transposed() ? stored.transposed() : stored; }
  // The stored pixel seen at seen, in a picture of the stored size; a point outside the picture
  // maps to the point outside it that the same turn gives.
  QPoint StoredPixel(QPoint seen, QSize stored) const;
  // The pixel seen where the stored pixel is.
  QPoint SeenPixel(QPoint stored, QSize storedSize) const;
  // The rectangle seen where a rectangle of stored pixels is.
  TPixelRect SeenRect(const TPixelRect& stored, QSize storedSize) const;
  // The stored image turned the way it is seen.
  QImage Turned(const QImage& stored) const;

 private:
  int exif_;
};

}  // namespace detint
