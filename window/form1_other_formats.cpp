// The main window's pictures of other formats: the picture menu's open and save, and reading any
// format with its samples, alpha and metadata.
#include <QFile>
#include <QMenu>

#include "formats/bmp_bridge.h"
#include "formats/file_format.h"
#include "formats/image_file.h"
#include "formats/picture_writer.h"
#include "window/error_display.h"
#include "window/form1.h"
#include "window/information_box.h"
#include "window/other_formats.h"
#include "window/picture_file.h"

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
  const formats::TWholePicture read = ReadPictureFile(QFile::encodeName(fileName).toStdString());
  if (read.bmp) return ShowPicture(*read.bmp);
  const formats::TSampleImage& image = *read.image;
  ShowImage(image);
  // Only the first page of a multi-page TIFF or of an animated WebP or GIF is read: the user is
  // told, as the picture alone does not show it.
  if (image.Pages() > 1) {
    ShowInformation(
        this, QStringLiteral("このファイルは %1 ページあります。最初のページだけを開きました。").arg(image.Pages()));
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

}  // namespace detint
