// The window's own controls: drawing, item selection and the file dialogs' default behaviour.
#include "window/controls.h"

#include <QFileDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "colour/sample_level.h"
#include "formats/sample_removal.h"
#include "picture/memory.h"
#include "picture/reduce.h"
#include "picture/sizes.h"

namespace detint {

namespace {

QColor ToQColor(TColor c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

// The platform's file dialog with no filter, no default extension, the system's title and
// starting folder, and the offered name preselected.
std::optional<QString> AskFileName(QWidget* parent, const QString& offered, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!offered.isEmpty()) dialog.selectFile(offered);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

}  // namespace

// ---- TShape ----

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::SetBrushColor(TColor color) {
  brushColor_ = color & 0xFFFFFF;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(ToQColor(brushColor_));
  // The frame lies inside the control: its right and bottom lines on the last column and row.
  painter.drawRect(0, 0, width() - 1, height() - 1);
}

// ---- TImage ----

namespace {

// floor(a * b / c) for c > 0, exact for any coordinates a control can have.
int ScaleDown(std::int64_t a, std::int64_t b, std::int64_t c) {
  const std::int64_t p = a * b;
  return static_cast<int>(p >= 0 ? p / c : -((-p + c - 1) / c));
}

// ceil(a * b / c) for a, b >= 0 and c > 0.
int ScaleUp(std::int64_t a, std::int64_t b, std::int64_t c) { return static_cast<int>((a * b + c - 1) / c); }

}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const formats::TPicture& picture) {
  picture_ = picture;
  if (picture_.ColourBytes() != 0 && !picture_.ColoursMade())
    picture_.MakeColours(readyPixels_.Take(picture_.ColourBytes()));
  PictureChanged();
  if (keepStorageReady_) QTimer::singleShot(kPrepareDelayMs, this, &TImage::PrepareStorage);
}

void TImage::CopyFrom(const TImage& other) { SetPicture(other.picture_); }

TBitmap& TImage::EditPicture() {
  if (picture_.Bmp() == nullptr) picture_ = formats::TPicture(picture_.Colours());
  TBitmap& pixels = *picture_.Bmp();
  if (pixels.SharesStorage()) pixels.AdoptStorage(readyPixels_.Take(pixels.PixelBytes()));
  PictureChanged();
  if (keepStorageReady_) QTimer::singleShot(kPrepareDelayMs, this, &TImage::PrepareStorage);
  return pixels;
}

// Pixels written where they lie are marked changed before the first is written: a removal that
// fails on a pixel leaves the pixels before it corrected, and the next detection shows them.
void TImage::SetCorrected(const TImage& from, const removal::TCorrection& correction) {
  if (removal::TCorrection::WritesInPlace(from.picture_)) {
    EditPicture();
    correction.RemoveInto(from.picture_, picture_);
    return;
  }
  const std::size_t count = removal::TCorrection::ResultSamples16(from.picture_);
  correction.RemoveInto(from.picture_, picture_, count != 0 ? readySamples_.Take(count) : std::vector<std::uint16_t>());
  picture_.MakeColours(readyPixels_.Take(picture_.ColourBytes()));
  PictureChanged();
  if (keepStorageReady_) QTimer::singleShot(kPrepareDelayMs, this, &TImage::PrepareStorage);
}

// Starts making storage for what would next need fresh storage, where none of its size is ready or
// on its way: a picture of another format gets a new picture from a removal, with new samples
// where they are 16 bits, and a BMP picture a copy of its pixels at its first edit while it shares
// them.
void TImage::PrepareStorage() {
  const std::size_t bytes = Picture().PixelBytes();
  const std::size_t count = removal::TCorrection::ResultSamples16(picture_);
  if (count != 0) {
    if (count * sizeof(std::uint16_t) >= kReadyStorageBytes) readySamples_.Prepare(count, formats::ReadySamples16);
  } else {
    readySamples_.Drop();
  }
  if ((picture_.ColoursMade() || Picture().SharesStorage()) && bytes >= kReadyStorageBytes)
    readyPixels_.Prepare(bytes, TBitmap::ReadyStorage);
}

bool TImage::ReadyForRemoval() const {
  if (!picture_.ColoursMade() || !readyPixels_.Pending(Picture().PixelBytes())) return false;
  const std::size_t count = removal::TCorrection::ResultSamples16(picture_);
  return count == 0 || readySamples_.Pending(count);
}

// The converted image is kept: a picture of the same size is converted into it again.
void TImage::PictureChanged() {
  ++changes_;
  if (other_) return;  // the picture in its place stays on show
  stale_ = scaledStale_ = true;
  update();
}

void TImage::SetScale(double scale) {
  if (scale == scale_) return;
  scale_ = scale;
  scaledStale_ = true;
  if (scale_ >= 1.0) scaled_ = QImage();
  update();
}

QSize TImage::SeenSize() const { return Orientation().Seen(QSize(picture_.Width(), picture_.Height())); }

QSize TImage::ScaledSize() const {
  const int w = SeenSize().width();
  const int h = SeenSize().height();
  if (w <= 0 || h <= 0) return QSize(w, h);
  if (scale_ == 1.0) return QSize(w, h);
  const auto side = [this](int n) {
    const double scaled = std::round(n * scale_);
    return scaled < 1.0 ? 1 : scaled > 1e6 ? 1000000 : static_cast<int>(scaled);
  };
  return QSize(side(w), side(h));
}

// Each axis maps picture pixels to control pixels by the ratio of the scaled size to the
// picture's size, so that the picture fills ScaledSize() exactly.
QPoint TImage::SeenPixelAt(QPoint pos) const {
  const QSize s = ScaledSize();
  if (s.isEmpty()) return pos;
  const QSize seen = SeenSize();
  return QPoint(ScaleDown(pos.x(), seen.width(), s.width()), ScaleDown(pos.y(), seen.height(), s.height()));
}

QPoint TImage::PixelAt(QPoint pos) const {
  if (ScaledSize().isEmpty()) return pos;
  return Orientation().StoredPixel(SeenPixelAt(pos), QSize(picture_.Width(), picture_.Height()));
}

QRect TImage::DrawnRect(const TPixelRect& stored) const {
  const QSize s = ScaledSize();
  if (stored.Empty() || s.isEmpty()) return QRect();
  const QSize seen = SeenSize();
  const TPixelRect rect = Orientation().SeenRect(stored, QSize(picture_.Width(), picture_.Height()));
  const int left = ScaleDown(rect.left, s.width(), seen.width());
  const int top = ScaleDown(rect.top, s.height(), seen.height());
  const int right = ScaleUp(std::int64_t{rect.left} + rect.width, s.width(), seen.width());
  const int bottom = ScaleUp(std::int64_t{rect.top} + rect.height, s.height(), seen.height());
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void TImage::ShowInstead(const TBitmap& picture) {
  other_ = picture;  // shares the pixels: nothing is copied
  stale_ = scaledStale_ = true;
  update();
}

void TImage::ShowInstead(const TImage& other) {
  ShowInstead(other.Picture());
  otherAlpha_ = other.picture_;
}

void TImage::ShowOwn() {
  if (!other_) return;
  other_.reset();
  otherAlpha_.reset();
  stale_ = scaledStale_ = true;
  update();
}

void TImage::SetMark(const TPixelRect& rect) {
  if (rect == mark_) return;
  mark_ = rect;
  update();
}

void TImage::SetAreas(const std::array<TPixelRect, 2>& areas) {
  if (areas == areas_) return;
  areas_ = areas;
  update();
}

void TImage::SetPatchMarks(std::vector<TPatchMark> marks) {
  if (marks == patchMarks_) return;
  patchMarks_ = std::move(marks);
  update();
}

// ---- TRadioGroup ----

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), column_(new QVBoxLayout(this)) {
  buttons_.setExclusive(true);
  connect(&buttons_, &QButtonGroup::idToggled, this, &TRadioGroup::Toggled);
}

void TRadioGroup::SetItems(const QStringList& items) {
  for (QAbstractButton* button : buttons_.buttons()) {
    buttons_.removeButton(button);
    delete button;
  }
  items_ = items;
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    column_->addWidget(button);
    buttons_.addButton(button, i);
  }
  SetItemIndex(itemIndex_);
}

// An index set before the items are there is kept and takes effect with them.
void TRadioGroup::SetItemIndex(int index) {
  itemIndex_ = index < -1 ? -1 : index;
  settingIndex_ = true;
  if (QAbstractButton* button = buttons_.button(itemIndex_)) {
    button->setChecked(true);
  } else if (QAbstractButton* checked = buttons_.checkedButton()) {
    // An exclusive group keeps one button checked; lift that for a moment to clear it.
    buttons_.setExclusive(false);
    checked->setChecked(false);
    buttons_.setExclusive(true);
  }
  settingIndex_ = false;
}

QAbstractButton* TRadioGroup::Button(int index) const { return buttons_.button(index); }

void TRadioGroup::Toggled(int id, bool checked) {
  if (!checked || settingIndex_ || id == itemIndex_) return;
  itemIndex_ = id;
  emit Click();
}

// ---- File dialogs ----

TFileDialog::TFileDialog(QObject* parent, TChooser chooser) : QObject(parent), chooser_(std::move(chooser)) {}

bool TFileDialog::Execute() {
  const std::optional<QString> chosen = chooser_(qobject_cast<QWidget*>(parent()), fileName_);
  if (!chosen) return false;
  fileName_ = *chosen;
  return true;
}

TOpenDialog::TOpenDialog(QObject* parent)
    : TFileDialog(parent, [](QWidget* owner, const QString& offered) {
        return AskFileName(owner, offered, QFileDialog::AcceptOpen);
      }) {}

TSaveDialog::TSaveDialog(QObject* parent)
    : TFileDialog(parent, [](QWidget* owner, const QString& offered) {
        return AskFileName(owner, offered, QFileDialog::AcceptSave);
      }) {}

}  // namespace detint
