// How the picture control draws its picture: converted once after each change, turned as it is
// meant to be seen, reduced by averaging or enlarged bilinearly, and painted part by part.
#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "colour/sample_level.h"
#include "formats/sample_removal.h"
#include "picture/memory.h"
#include "picture/reduce.h"
#include "picture/sizes.h"
#include "window/controls.h"

namespace detint {

namespace {

// A picture of another format with its alpha, as Qt draws it: each pixel 0xAARRGGBB, not
// premultiplied, a 16-bit sample s as the level s / 257 rounded.
template <class S, class Level>
QImage ArgbImageOf(const formats::TSampleRaster& image, const S* samples, Level level) {
  QImage out(image.Width(), image.Height(), QImage::Format_ARGB32);
  if (out.isNull()) return out;
  const int bands = image.Bands();
  const int g = image.Grey() ? 0 : 1;
  const int b = image.Grey() ? 0 : 2;
  for (int j = 0; j < image.Height(); ++j) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(j));
    const S* s = samples + static_cast<std::size_t>(j) * static_cast<std::size_t>(image.Width()) * bands;
    for (int i = 0; i < image.Width(); ++i, s += bands)
      row[i] = qRgba(level(s[0]), level(s[g]), level(s[b]), level(s[bands - 1]));
  }
  return out;
}

QImage ArgbImage(const formats::TSampleRaster& image) {
  if (image.BitsPerSample() == 16)
    return ArgbImageOf(image, image.Samples16().data(), [](std::uint16_t s) { return LevelOfSample16(s); });
  return ArgbImageOf(image, image.Samples8().data(), [](std::uint8_t s) { return int{s}; });
}

}  // namespace

// The picture is converted for drawing once after each change, on the first paint that needs
// it, so a hidden slot never pays for it; a paint then only copies the exposed part. Reduced, it
// is averaged once into an image of the reduced size straight from the picture; enlarged, only
// the exposed part is scaled, bilinearly.
void TImage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (scale_ < 1.0) {
    if (scaledStale_ || scaled_.size() != ScaledSize()) ScaleForDrawing();
    const QRect exposed = event->rect() & scaled_.rect();
    if (!exposed.isEmpty()) painter.drawImage(exposed.topLeft(), scaled_, exposed);
  } else {
    if (stale_) {
      stale_ = false;
      ConvertForDrawing();
    }
    if (scale_ == 1.0) {
      const QRect exposed = event->rect() & shown_.rect();
      if (!exposed.isEmpty()) painter.drawImage(exposed.topLeft(), shown_, exposed);
    } else if (!shown_.isNull()) {
      painter.save();
      painter.setClipRect(event->rect());
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRect(QPoint(0, 0), ScaledSize()), shown_);
      painter.restore();
    }
  }
  for (std::size_t k = 0; k < areas_.size(); ++k) {
    if (areas_[k].Empty()) continue;
    const QRect outline = DrawnRect(areas_[k]).adjusted(-1, -1, 0, 0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(k == 0 ? Qt::black : Qt::white, 0));
    painter.drawRect(outline.adjusted(-1, -1, 1, 1));
    painter.setPen(QPen(k == 0 ? Qt::white : Qt::black, 0));
    painter.drawRect(outline);
  }
  for (const TPatchMark& patch : patchMarks_) {
    // A black line outside the coloured one, so the outline shows on any picture.
    const QRect outline = DrawnRect(patch.rect).adjusted(-1, -1, 0, 0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 0));
    painter.drawRect(outline.adjusted(-1, -1, 1, 1));
    painter.setPen(QPen(patch.leftOut ? Qt::red : Qt::yellow, 0));
    painter.drawRect(outline);
    const QString number = QString::number(patch.number);
    const QRect box(outline.topLeft() + QPoint(2, 2), painter.fontMetrics().size(0, number));
    painter.fillRect(box, Qt::black);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, number);
  }
  if (!mark_.Empty()) {
    // White under black dashes, so the outline shows on any picture.
    const QRect outline = DrawnRect(mark_).adjusted(-1, -1, 0, 0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 0));
    painter.drawRect(outline);
    painter.setPen(QPen(Qt::black, 0, Qt::DashLine));
    painter.drawRect(outline);
  }
}

// A picture of the size already on show is converted into the same image: a fresh buffer of a
// large picture costs more in first-touch page faults than the conversion itself. A new size gets
// a buffer advised to use huge pages. A picture too big to convert is not drawn; the window goes on.
const formats::TPicture* TImage::AlphaOnShow() const {
  const formats::TPicture* picture = other_ ? (otherAlpha_ ? &*otherAlpha_ : nullptr) : &picture_;
  return picture != nullptr && picture->HasAlpha() ? picture : nullptr;
}

// A turned picture is converted as stored, then turned into an image of its own.
void TImage::ConvertForDrawing() noexcept {
  const TOrientation turn = Orientation();
  if (const formats::TPicture* alpha = AlphaOnShow()) {
    try {
      shown_ = turn.Turned(ArgbImage(alpha->AsSamples()));
    } catch (...) {
      shown_ = QImage();
    }
    return;
  }
  const TBitmap& source = other_ ? *other_ : Picture();
  const int w = source.Width();
  const int h = source.Height();
  if (w <= 0 || h <= 0) {
    shown_ = QImage();
    return;
  }
  if (!turn.Plain()) {
    try {
      QImage stored(w, h, QImage::Format_RGB32);
      if (stored.isNull()) {
        shown_ = QImage();
        return;
      }
      source.ToArgb32(reinterpret_cast<std::uint32_t*>(stored.bits()));
      shown_ = turn.Turned(stored);
    } catch (...) {
      shown_ = QImage();
    }
    return;
  }
  if (shown_.width() != w || shown_.height() != h || shown_.format() != QImage::Format_RGB32) {
    shown_ = QImage();
    try {
      const std::size_t bytesPerLine = 4 * static_cast<std::size_t>(w);
      std::uint8_t* buffer = AllocateBytes(bytesPerLine * static_cast<std::size_t>(h), false);
      shown_ = QImage(buffer, w, h, static_cast<qsizetype>(bytesPerLine), QImage::Format_RGB32, std::free, buffer);
      if (shown_.isNull()) std::free(buffer);
    } catch (...) {
      return;
    }
  }
  // Format_RGB32 rows are Width() values of 0xFFRRGGBB with no padding, as ToArgb32 writes them.
  source.ToArgb32(reinterpret_cast<std::uint32_t*>(shown_.bits()));
}

// Reduction averages the pixels each drawn pixel covers, so fine detail does not alias. The
// reduced image is smaller than the picture, and is reused while its size stays.
void TImage::ScaleForDrawing() noexcept {
  scaledStale_ = false;
  const TBitmap& source = other_ ? *other_ : Picture();
  const QSize size = ScaledSize();
  if (size.isEmpty()) {
    scaled_ = QImage();
    return;
  }
  // A picture with alpha is reduced from its drawn image, so that its transparency is averaged too.
  if (AlphaOnShow() != nullptr) {
    if (stale_) {
      stale_ = false;
      ConvertForDrawing();
    }
    try {
      scaled_ = shown_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } catch (...) {
      scaled_ = QImage();
    }
    return;
  }
  const TOrientation turn = Orientation();
  if (!turn.Plain()) {
    // Reduced as stored, then turned.
    try {
      const QSize storedSize = turn.Transposed() ? size.transposed() : size;
      QImage stored(storedSize, QImage::Format_RGB32);
      if (stored.isNull()) {
        scaled_ = QImage();
        return;
      }
      ReduceToArgb32(source, storedSize.width(), storedSize.height(), reinterpret_cast<std::uint32_t*>(stored.bits()));
      scaled_ = turn.Turned(stored);
    } catch (...) {
      scaled_ = QImage();
    }
    return;
  }
  if (scaled_.size() != size || scaled_.format() != QImage::Format_RGB32) {
    scaled_ = QImage();
    try {
      scaled_ = QImage(size, QImage::Format_RGB32);
    } catch (...) {
      return;
    }
    if (scaled_.isNull()) return;
  }
  // Format_RGB32 rows hold exactly width values: 4-byte pixels need no padding.
  ReduceToArgb32(source, size.width(), size.height(), reinterpret_cast<std::uint32_t*>(scaled_.bits()));
}

}  // namespace detint
