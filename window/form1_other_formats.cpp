// The main window's pictures of other formats: the picture menu's open and save, reading any
// format, and the removals on a picture's own samples (16 bits kept, alpha and metadata carried).
#include <QFile>
#include <QMenu>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>

#include "colour/additive.h"
#include "colour/multiplicative.h"
#include "formats/bmp_bridge.h"
#include "formats/file_format.h"
#include "formats/image_file.h"
#include "formats/image_levels.h"
#include "formats/image_removal.h"
#include "formats/picture_writer.h"
#include "window/error_display.h"
#include "window/form1.h"
#include "window/information_box.h"
#include "window/other_formats.h"

namespace detint {

// The two commands sit in the picture's menu beside the load and save keys, before "close"; like
// those, their keys work wherever the focus is in the window.
void TForm1::AddOtherFormatKeys() {
  QMenu* menu = view_->ContextMenu();
  QAction* close = menu->actions().isEmpty() ? nullptr : menu->actions().last();
  const auto add = [&](const char* text, QKeyCombination key, void (TForm1::*command)()) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setShortcut(QKeySequence(key));
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    addAction(action);
    menu->insertAction(close, action);
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(this, [&] { (this->*command)(); }); });
    return action;
  };
  openOtherAction_ = add("他の形式の画像を開く…", Qt::CTRL | Qt::SHIFT | Qt::Key_O, &TForm1::OpenOtherFormat);
  saveOtherAction_ = add("他の形式で保存…", Qt::CTRL | Qt::SHIFT | Qt::Key_S, &TForm1::SaveOtherFormat);
}

void TForm1::OpenOtherFormat() {
  if (!OpenDialog2->Execute()) return;
  const QString fileName = OpenDialog2->FileName();
  BusyWhileLoading(fileName, [&] { LoadAnyFile(fileName); });
}

void TForm1::LoadAnyFile(const QString& fileName) {
  const std::optional<formats::TSampleImage> image = ReadOtherFormat(QFile::encodeName(fileName).toStdString());
  if (!image) return LoadFile(fileName);
  ShowImage(*image);
  // Only the first page of a multi-page TIFF or of an animated WebP or GIF is read: the user is
  // told, as the picture alone does not show it.
  if (image->Pages() > 1) {
    ShowInformation(
        this, QStringLiteral("このファイルは %1 ページあります。最初のページだけを開きました。").arg(image->Pages()));
  }
}

// The slots take the picture as a load takes a BMP picture: the displayed one first, Image1 sized
// to it, then the original and the working picture.
void TForm1::ShowImage(const formats::TSampleImage& image) {
  Image1->SetImage(image);
  Image1->resize(image.Width(), image.Height());
  view_->NewPictureShown();
  UpdateScrollExtent();
  Image2->CopyFrom(*Image1);
  Image3->CopyFrom(*Image1);
}

// The displayed picture as it is when the command starts is saved. A BMP picture saved as BMP
// keeps its own pixel format, as the save button writes it; any other goes through the formats
// library, which reduces what the format cannot hold. What was dropped is said once it is written.
void TForm1::SaveOtherFormat() {
  const TPicture shown = Image1->Picture();
  const std::optional<formats::TSampleImage> image =
      Image1->Image() != nullptr ? std::optional<formats::TSampleImage>(*Image1->Image()) : std::nullopt;
  if (!SaveDialog2->Execute()) return;
  QString name = SaveDialog2->FileName();
  const formats::TFileFormat format =
      SaveFormat(name, FilterExtension(SaveDialog2->Filters().value(SaveDialog2->Filter())));
  SaveDialog2->SetFileName(name);
  const std::string path = QFile::encodeName(name).toStdString();
  formats::TWholePicture saved;
  if (image)
    saved.image = formats::ForFormat(*image, format);
  else
    saved.bmp = shown;
  BusyWhile([&] { formats::WritePicture(std::move(saved), format, kSaveQuality, {path}); });
  const QString dropped = image ? DroppedText(formats::DroppedBy(*image, format), format) : QString();
  if (!dropped.isEmpty()) ShowInformation(this, dropped);
}

namespace {

// A point typed as the level L stands for the sample 257 x L of a 16-bit picture.
TPoints SamplePoints(const TPoints& levels) {
  const auto sample = [](int level) {
    const std::int64_t s = std::int64_t{257} * level;
    if (s < INT_MIN || s > INT_MAX) {
      throw Exception("点の値 " + std::to_string(level) + " は16ビットの画像では範囲外です");
    }
    return static_cast<int>(s);
  };
  return {sample(levels.BR), sample(levels.BG), sample(levels.BB),
          sample(levels.DR), sample(levels.DG), sample(levels.DB)};
}

// An estimated colour level as the fields show it: a 16-bit sample as its level.
int ShownLevel(int level, bool deep) { return deep ? formats::LevelOfSample(level) : level; }

}  // namespace

struct TForm1::TTable16Memo {
  bool additive;
  TPoints points;
  TTransferModel model;
  std::array<std::uint64_t, 6> display;  // the gammas and maxima, bit for bit
  TSampleTable16 table;
};

const TSampleTable16& TForm1::Table16(bool additive, const TPoints& samplePoints, TTransferModel model,
                                      const TDisplayParams& params, const std::function<TSampleTable16()>& build) {
  const std::array<std::uint64_t, 6> display = {
      std::bit_cast<std::uint64_t>(params.gammaR), std::bit_cast<std::uint64_t>(params.gammaG),
      std::bit_cast<std::uint64_t>(params.gammaB), std::bit_cast<std::uint64_t>(params.maxR),
      std::bit_cast<std::uint64_t>(params.maxG),   std::bit_cast<std::uint64_t>(params.maxB)};
  if (!table16_ || table16_->additive != additive || table16_->points != samplePoints || table16_->model != model ||
      table16_->display != display) {
    table16_.reset();  // the old table's memory goes before the new one is made
    table16_ = std::make_shared<TTable16Memo>(TTable16Memo{additive, samplePoints, model, display, build()});
  }
  return table16_->table;
}

// As the removal of a BMP picture, on the picture's own samples: a 16-bit picture's points are
// taken as samples and its samples corrected with the 16-bit tables, into the storage Image3 keeps
// ready for its next picture where it has some. A removal that fails on some pixel changes no
// picture.
void TForm1::RemoveAdditiveFromImage(const TColumn& column, const TPoints& points, TTransferModel model,
                                     const TDisplayParams& params) {
  const formats::TSampleImage source = *Image1->Image();
  const bool deep = source.BitsPerSample() == 16;
  const TAdditiveReport report = [&](const TAdditiveEstimate& e, TReportStage stage) {
    ShowReported(column, stage, e.Trounded, ShownLevel(e.STR, deep), ShownLevel(e.STG, deep), ShownLevel(e.STB, deep));
  };
  const TPoints used = deep ? SamplePoints(points) : points;
  const TAdditiveEstimate e =
      deep ? EstimateAdditive(used, model, params, kScale16, report) : EstimateAdditive(used, model, params, report);
  column.swatch->SetBrushColor(MakeColor(ShownLevel(e.STR, deep), ShownLevel(e.STG, deep), ShownLevel(e.STB, deep)));
  Image3->SetImage(
      deep ? formats::RemoveThroughTable(
                 source, Table16(true, used, model, params, [&] { return BuildAdditiveTable16(e, model, params); }),
                 Image3->TakeReadySamples16(formats::RemovalSampleCount(source)))
           : formats::RemoveThroughTable(source, BuildAdditiveTable(e, model, params)));
  Image1->CopyFrom(*Image3);
}

void TForm1::RemoveMultiplicativeFromImage(const TColumn& column, const TPoints& points, TTransferModel model,
                                           const TDisplayParams& params) {
  const formats::TSampleImage source = *Image1->Image();
  const bool deep = source.BitsPerSample() == 16;
  const TMultiplicativeReport report = [&](const TMultiplicativeEstimate& e, TReportStage stage) {
    ShowReported(column, stage, e.Trounded, ShownLevel(e.STR, deep), ShownLevel(e.STG, deep), ShownLevel(e.STB, deep));
  };
  const TPoints used = deep ? SamplePoints(points) : points;
  const TMultiplicativeEstimate e = deep ? EstimateMultiplicative(used, model, params, kScale16, report)
                                         : EstimateMultiplicative(used, model, params, report);
  column.swatch->SetBrushColor(MakeColor(ShownLevel(e.STR, deep), ShownLevel(e.STG, deep), ShownLevel(e.STB, deep)));
  Image3->SetImage(
      deep ? formats::RemoveThroughTable(
                 source,
                 Table16(false, used, model, params, [&] { return BuildMultiplicativeTable16(e, model, params); }),
                 Image3->TakeReadySamples16(formats::RemovalSampleCount(source)))
           : formats::RemoveThroughTable(source, BuildMultiplicativeTable(e, model, params)));
  Image1->CopyFrom(*Image3);
}

}  // namespace detint
