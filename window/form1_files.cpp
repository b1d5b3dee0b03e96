// The main window's picture slots and file commands: the load button, a file given at start or
// dropped, the original picture restored, and the save as BMP.
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>

#include "formats/picture_writer.h"
#include "removal/light.h"
#include "window/error_display.h"
#include "window/file_drop.h"
#include "window/form1.h"
#include "window/other_formats.h"
#include "window/picture_file.h"

namespace detint {

namespace {

// The name confirmed in a dialog, as the file system spells it.
std::string FileNameOf(const TFileDialog* dialog) { return QFile::encodeName(dialog->FileName()).toStdString(); }

}  // namespace

void TForm1::Button2Click(QObject* /*Sender*/) {
  if (!OpenDialog1->Execute()) return;
  BusyWhileLoading(OpenDialog1->FileName(), [&] { LoadFile(OpenDialog1->FileName()); });
}

// The picture read lives for this command only; nothing changes unless it reads in full. A BMP
// picture is in the sRGB curve's light.
void TForm1::LoadFile(const QString& fileName) {
  ShowPicture(ReadBmpFile(QFile::encodeName(fileName).toStdString()), removal::TLight{});
  OfferNamesFor(fileName);
}

// The slots take the picture: the displayed one first, then the original and the working picture.
void TForm1::ShowPicture(const formats::TPicture& picture, const removal::TLight& light) {
  ClearAreas();
  patches_.clear();  // a patch belongs to the picture it was drawn on
  ShowPatches({});
  Image1->SetPicture(picture);
  // Image1 takes the picture's size as it is seen, or that size at the zoom the user chose; the
  // scroll range follows it at once, also while the window is hidden and Qt holds the resize
  // event back.
  Image1->resize(Image1->SeenSize());
  view_->NewPictureShown();
  UpdateScrollExtent();
  Image2->CopyFrom(*Image1);
  Image3->CopyFrom(*Image1);
  ownLight_ = light;
  plainSrgbAction_->blockSignals(true);
  plainSrgbAction_->setChecked(false);
  plainSrgbAction_->blockSignals(false);
  ShowLight();
}

// The open dialog then offers the name, as after a load through it.
void TForm1::LoadWhenStarted(const QString& fileName) {
  QTimer::singleShot(0, this, [this, fileName] {
    OpenDialog1->SetFileName(fileName);
    OpenDialog2->SetFileName(fileName);
    RunCommand(this, [&] { BusyWhileLoading(fileName, [&] { LoadAnyFile(fileName); }); });
  });
}

// Only drags made of local files are taken; one is loaded, several are refused with the box.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// The drop is acknowledged at once and the load or the box follows from the event loop, so the
// program the file was dragged from is not held while the box is open.
void TForm1::dropEvent(QDropEvent* event) {
  const QStringList files = DroppedFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  QTimer::singleShot(0, this, [this, files] {
    RunCommand(this, [&] {
      if (files.size() != 1) throw Exception(kOneFileOnly);
      BusyWhileLoading(files.first(), [&] { LoadAnyFile(files.first()); });
    });
  });
}

void TForm1::Button5Click(QObject* /*Sender*/) {
  Image1->CopyFrom(*Image2);
  Image3->CopyFrom(*Image2);
}

void TForm1::Button1Click(QObject* /*Sender*/) {
  // What is saved is the displayed picture as it was when the command started.
  const TBitmap bmp = Image1->Picture();
  if (!SaveDialog1->Execute()) return;
  formats::WritePicture(formats::TPicture(bmp), formats::TFileFormat::Bmp, kSaveQuality, {FileNameOf(SaveDialog1)});
}

}  // namespace detint
