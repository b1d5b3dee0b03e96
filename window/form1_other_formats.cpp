// The main window's pictures of other formats: the picture menu's open and save, and reading any
// format with its samples, alpha and metadata.
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include "formats/dropped.h"
#include "formats/errors.h"
#include "formats/file_format.h"
#include "formats/picture_writer.h"
#include "window/error_display.h"
#include "window/form1.h"
#include "window/information_box.h"
#include "window/other_formats.h"
#include "window/picture_file.h"
#include "window/picture_light.h"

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

// A file of no bytes is refused here as detint-cli refuses it; the load button and a name given at
// start take it as the empty BMP picture.
void TForm1::OpenOtherFormat() {
  if (!OpenDialog2->Execute()) return;
  const QString fileName = OpenDialog2->FileName();
  BusyWhileLoading(fileName, [&] { LoadAnyFile(fileName, TEmptyFile::Refused); });
}

// A picture larger than the room of the picture's area opens fitted to it; the picture's light,
// where it is not sRGB, is said before anything else.
void TForm1::LoadAnyFile(const QString& fileName, TEmptyFile empty) {
  const std::string path = QFile::encodeName(fileName).toStdString();
  const formats::TPicture read =
      empty == TEmptyFile::Refused ? ReadPictureFileWithContent(path) : ReadPictureFile(path);
  ShowPicture(read, OwnLight(read));
  view_->FitIfLarger();
  OfferNamesFor(fileName);
  const QString light = LightNote(ownLight_);
  if (!light.isEmpty()) ShowInformation(this, light);
  // Only the first page of a multi-page TIFF or of an animated WebP or GIF is read: the user is
  // told, as the picture alone does not show it.
  if (read.Pages() > 1) {
    ShowInformation(
        this, QStringLiteral("このファイルは %1 ページあります。最初のページだけを開きました。").arg(read.Pages()));
  }
}

// The open dialog starts at the picture itself, in its folder; the save dialog beside it, with its
// name and "-detint" before the extension (PNG for a GIF, which is not written).
void TForm1::OfferNamesFor(const QString& fileName) {
  const QFileInfo file(fileName);
  OpenDialog2->SetFileName(file.absoluteFilePath());
  QString extension = file.suffix();
  if (!extension.isEmpty()) {
    try {
      if (!formats::FormatOfName(QFile::encodeName(fileName).toStdString())) extension = QStringLiteral("png");
    } catch (const formats::EFormatError&) {
      extension = QStringLiteral("png");
    }
  }
  const QString stem = file.suffix().isEmpty() ? file.fileName() : file.completeBaseName();
  QString offered = file.absolutePath() + QLatin1Char('/') + stem + QStringLiteral("-detint");
  if (!extension.isEmpty()) offered += QLatin1Char('.') + extension;
  SaveDialog2->SetFileName(offered);
}

// The displayed picture as it is when the command starts is saved. A BMP picture saved as BMP
// keeps its own pixel format, as the save button writes it; any other goes through the formats
// library, which reduces what the format cannot hold. What was dropped is said once it is written.
void TForm1::SaveOtherFormat() {
  const formats::TPicture shown = Image1->Held();
  if (!SaveDialog2->Execute()) return;
  QString name = SaveDialog2->FileName();
  const formats::TFileFormat format =
      SaveFormat(name, FilterExtension(SaveDialog2->Filters().value(SaveDialog2->Filter())));
  SaveDialog2->SetFileName(name);
  const std::string path = QFile::encodeName(name).toStdString();
  BusyWhile([&] { formats::WritePicture(formats::TPicture(shown).ForFormat(format), format, kSaveQuality, {path}); });
  const QString dropped = DroppedText(shown.DroppedBy(format), format);
  if (!dropped.isEmpty()) ShowInformation(this, dropped);
}

}  // namespace detint
