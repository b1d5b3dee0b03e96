// A main window driven through its buttons, with its file dialogs and error box replaced.
#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "files.h"
#include "picture/bmp_writer.h"
#include "window/error_display.h"
#include "window/form1.h"
#include "window/information_box.h"

namespace detint::test {

// The window as a user meets it. The open and save dialogs answer with the name set in
// openAnswer and saveAnswer (nothing means the user cancelled); each error box's text is
// recorded in boxes instead of being shown. Files go into a temporary folder of its own.
class TWindowHarness {
 public:
  TWindowHarness() {
    form.OpenDialog1->SetChooser([this](QWidget*, const QString&) { return openAnswer; });
    form.SaveDialog1->SetChooser([this](QWidget*, const QString&) { return saveAnswer; });
    SetMessageBox([this](QWidget*, const QString& text, const QString&) { boxes << text; });
    form.OpenDialog2->SetChooser(
        [this](QWidget*, const QString&, const QStringList&, int) { return Chosen(openOtherAnswer); });
    form.SaveDialog2->SetChooser(
        [this](QWidget*, const QString&, const QStringList&, int) { return Chosen(saveOtherAnswer); });
    SetInformationBox([this](QWidget*, const QString& text, const QString&) { notes << text; });
  }
  ~TWindowHarness() {
    SetMessageBox({});
    SetInformationBox({});
  }
  TWindowHarness(const TWindowHarness&) = delete;
  TWindowHarness& operator=(const TWindowHarness&) = delete;

  QString Path(const QString& name) const { return dir.filePath(name); }

  QString WriteFile(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
    return file.fileName();
  }

  QString WritePicture(const QString& name, const TBitmap& picture) const {
    SaveBmp(picture, Path(name).toStdString());
    return Path(name);
  }

  // The load command with the given name confirmed in the open dialog.
  void Load(const QString& path) {
    openAnswer = path;
    form.Button2->click();
  }

  void SaveAs(const QString& path) {
    saveAnswer = path;
    form.Button1->click();
  }

  // The picture menu's open and save, with the name (and the filter) confirmed in their dialogs.
  void OpenOther(const QString& path) {
    openOtherAnswer = path;
    form.OpenOtherAction()->trigger();
  }
  void SaveOther(const QString& path, int filter = 0) {
    saveOtherAnswer = path;
    saveOtherFilter = filter;
    form.SaveOtherAction()->trigger();
  }

  QLineEdit* Field(const char* name) const { return form.findChild<QLineEdit*>(name); }
  QPushButton* Button(const char* name) const { return form.findChild<QPushButton*>(name); }

  // Selects the transfer model as the user does: item 0 measured gamma, item 1 sRGB.
  void ChooseModel(int item) { form.RadioGroup1->Button(item)->click(); }

  // Clicks the named button, choosing first the model whose removal pair it belongs to.
  void Press(const char* name) {
    const QByteArray button(name);
    if (button == "Button6" || button == "Button7") ChooseModel(0);
    if (button == "Button9" || button == "Button10") ChooseModel(1);
    Button(name)->click();
  }

  TForm1 form;
  QStringList boxes;
  QStringList notes;  // the texts of the information boxes
  std::optional<QString> openOtherAnswer;
  std::optional<QString> saveOtherAnswer;
  int saveOtherFilter = 0;
  std::optional<QString> openAnswer;
  std::optional<QString> saveAnswer;
  QTemporaryDir dir;

 private:
  std::optional<TChosenFile> Chosen(const std::optional<QString>& answer) const {
    if (!answer) return std::nullopt;
    return TChosenFile{*answer, saveOtherFilter};
  }
};

// A picture of one row, 24 bits per pixel, with the given pixels from the left.
inline TBitmap RowPicture(const std::vector<TColor>& pixels) {
  TBitmap picture(static_cast<int>(pixels.size()), 1, 24);
  for (int i = 0; i < picture.Width(); ++i) picture.SetPixel(i, 0, pixels[static_cast<std::size_t>(i)]);
  return picture;
}

// A picture's size and every pixel, as one comparable text.
inline QString Fingerprint(const TBitmap& picture) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(picture.Width()) *
                                    static_cast<std::size_t>(picture.Height()));
  picture.ToArgb32(pixels.data());
  const QByteArray bytes(reinterpret_cast<const char*>(pixels.data()), static_cast<qsizetype>(pixels.size() * 4));
  return QStringLiteral("%1x%2x%3 %4")
      .arg(picture.Width())
      .arg(picture.Height())
      .arg(picture.BitsPerPixel())
      .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
}

const char* const kFieldNames[] = {"Edit1",  "Edit2",  "Edit3",  "Edit4",  "Edit5",  "Edit6",  "Edit7",
                                   "Edit8",  "Edit9",  "Edit10", "Edit11", "Edit12", "Edit13", "Edit14",
                                   "Edit15", "Edit16", "Edit17", "Edit18", "Edit19", "Edit20", "Edit21",
                                   "Edit22", "Edit23", "Edit24", "Edit25", "Edit26"};

// Everything a command may change: every field, both swatches, the three slots and Image1's size.
inline QStringList WindowState(const TForm1& form) {
  QStringList state;
  for (const char* name : kFieldNames)
    state << QStringLiteral("%1=%2").arg(name, form.findChild<QLineEdit*>(name)->text());
  state << QStringLiteral("Shape1=%1").arg(form.Shape1->BrushColor(), 6, 16, QLatin1Char('0'))
        << QStringLiteral("Shape2=%1").arg(form.Shape2->BrushColor(), 6, 16, QLatin1Char('0'))
        << QStringLiteral("Image1=") + Fingerprint(form.Image1->Picture())
        << QStringLiteral("Image2=") + Fingerprint(form.Image2->Picture())
        << QStringLiteral("Image3=") + Fingerprint(form.Image3->Picture())
        << QStringLiteral("Image1 size=%1x%2").arg(form.Image1->width()).arg(form.Image1->height());
  return state;
}

// The state with the given entries ("Edit4=100", "Shape1=000000", ...) put in place of the old ones.
inline QStringList WithChanges(QStringList state, const QStringList& changes) {
  for (const QString& change : changes) {
    const QString key = change.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
    for (QString& entry : state) {
      if (entry.startsWith(key)) entry = change;
    }
  }
  return state;
}

// The entry "Shape1=RRGGBB" of WindowState for a swatch of colour c.
inline QString Swatch(const char* shape, TColor c) {
  return QStringLiteral("%1=%2").arg(shape).arg(c, 6, 16, QLatin1Char('0'));
}

// Types each "EditN=text" entry into its field.
inline void Type(TWindowHarness& w, const QStringList& entries) {
  for (const QString& entry : entries) {
    w.Field(entry.section(QLatin1Char('='), 0, 0).toLatin1().constData())->setText(entry.section(QLatin1Char('='), 1));
  }
}

inline QByteArray Bytes(const std::vector<std::uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// A file's bytes, or "(missing)" when there is no such file.
inline QByteArray FileBytes(const QString& path) {
  return QFile::exists(path) ? Bytes(ReadBytes(path.toStdString())) : QByteArray("(missing)");
}

}  // namespace detint::test
