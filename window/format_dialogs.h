// The file dialogs of the picture's menu: open a picture of any format, save in a chosen format.
#pragma once

#include <QFileDialog>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace detint {

// What a format dialog gives back: the confirmed name and the index of the filter chosen.
struct TChosenFile {
  QString name;
  int filter = 0;
};

// A modal file dialog with name filters that remembers the name and the filter confirmed in it
// last and offers them again. Execute runs the chooser: the real dialog by default, a stand-in
// where a test replaces it.
class TFormatDialog : public QObject {
  Q_OBJECT

 public:
  using TChooser = std::function<std::optional<TChosenFile>(QWidget* parent, const QString& offered,
                                                            const QStringList& filters, int filter)>;

  // filters are the dialog's name filters ("PNG 画像 (*.png)"); a save dialog adds the extension
  // of the chosen filter to a name typed without one.
  TFormatDialog(QObject* parent, QFileDialog::AcceptMode mode, QStringList filters);

  // True when the user confirmed a name, which FileName then holds, with the filter in Filter.
  bool Execute();
  const QString& FileName() const { return fileName_; }
  int Filter() const { return filter_; }
  const QStringList& Filters() const { return filters_; }
  void SetFileName(const QString& name) { fileName_ = name; }
  void SetChooser(TChooser chooser) { chooser_ = std::move(chooser); }

 private:
  QString fileName_;
  int filter_ = 0;
  QStringList filters_;
  TChooser chooser_;
};

// The open dialog's filters in the language of locale (Japanese, else English): every picture
// format the window reads, then each of BMP, PNG, JPEG, TIFF, WebP and GIF, then all files.
QStringList OpenFilters(const QLocale& locale = QLocale());

// The save dialog's filters, one per format written: PNG, JPEG, TIFF, WebP, BMP.
QStringList SaveFilters(const QLocale& locale = QLocale());

// The extension a filter's first pattern gives ("PNG 画像 (*.png)" gives "png"); empty for "*".
QString FilterExtension(const QString& filter);

}  // namespace detint
