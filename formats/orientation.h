// The EXIF orientations, as a mapping of pixels: the first stored row and column are seen at the
// top left (1), top right (2, mirrored), bottom right (3, half a turn), bottom left (4, flipped),
// left top (5, transposed), right top (6, a quarter turn clockwise), right bottom (7, transversed)
// and left bottom (8, a quarter turn anticlockwise).
#pragma once

namespace detint::formats {

struct TPixelAt {
  int x = 0;
  int y = 0;
  friend bool operator==(const TPixelAt&, const TPixelAt&) = default;
};

// The orientation tag's value 1 to 8; any other value reads as 1, the rows as stored.
constexpr int KnownOrientation(int exif) { return exif >= 1 && exif <= 8 ? exif : 1; }

// Orientations 5 to 8 turn the picture a quarter: width and height swap.
constexpr bool Transposed(int exif) { return KnownOrientation(exif) >= 5; }

// The orientation that undoes exif: the mirrors, the half turn and the transpositions undo
// themselves, a quarter turn is undone by the other.
constexpr int InverseOrientation(int exif) {
  const int o = KnownOrientation(exif);
  return o == 6 ? 8 : o == 8 ? 6 : o;
}

// The stored pixel seen at seen under the orientation exif, in a picture stored width x height; a
// point outside the picture maps to the point outside it that the same turn gives.
constexpr TPixelAt StoredPixel(int exif, TPixelAt seen, int width, int height) {
  const int x = seen.x;
  const int y = seen.y;
  switch (KnownOrientation(exif)) {
    case 2:
      return {width - 1 - x, y};
    case 3:
      return {width - 1 - x, height - 1 - y};
    case 4:
      return {x, height - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {y, height - 1 - x};
    case 7:
      return {width - 1 - y, height - 1 - x};
    case 8:
      return {width - 1 - y, x};
    default:
      return seen;
  }
}

// The pixel seen where the stored pixel is, in a picture stored width x height.
constexpr TPixelAt SeenPixel(int exif, TPixelAt stored, int width, int height) {
  const bool swapped = Transposed(exif);
  return StoredPixel(InverseOrientation(exif), stored, swapped ? height : width, swapped ? width : height);
}

}  // namespace detint::formats
