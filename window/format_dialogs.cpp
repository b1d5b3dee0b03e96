// The file dialogs of the picture's menu, with their filters in the user's language.
#include "window/format_dialogs.h"

#include <QRegularExpression>

namespace detint {

namespace {

// The real dialog. A save dialog adds the chosen filter's extension to a name typed without one
// before it asks whether to replace a file, so that it asks about the file that will be written.
std::optional<TChosenFile> AskFile(QWidget* parent, const QString& offered, const QStringList& filters, int filter,
                                   QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  // An index outside the list is skipped, which leaves the dialog on the filter it starts with.
  if (filter >= 0 && filter < filters.size()) dialog.selectNameFilter(filters.at(filter));
  if (mode == QFileDialog::AcceptSave) {
    // filterSelected comes only when a filter is picked in the dialog, so the suffix for the
    // filter it opens with has to be set here first.
    dialog.setDefaultSuffix(FilterExtension(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& chosen) { dialog.setDefaultSuffix(FilterExtension(chosen)); });
  }
  if (!offered.isEmpty()) dialog.selectFile(offered);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // indexOf gives -1 if the dialog's filter text is not in the list; Execute then keeps the index
  // it had.
  return TChosenFile{dialog.selectedFiles().first(), static_cast<int>(filters.indexOf(dialog.selectedNameFilter()))};
}

bool Japanese(const QLocale& locale) { return locale.language() == QLocale::Japanese; }

struct TFormatFilter {
  const char* name;
  const char* patterns;
};

// The order here sets the filter indexes: OpenFilters puts one combined entry in front, so BMP is
// index 1 and GIF index 6.
constexpr TFormatFilter kReadFormats[] = {{"BMP", "*.bmp"},         {"PNG", "*.png"},   {"JPEG", "*.jpg *.jpeg"},
                                          {"TIFF", "*.tif *.tiff"}, {"WebP", "*.webp"}, {"GIF", "*.gif"}};
// PNG comes first, so a new save dialog starts on it, as filter_ begins at 0. The first pattern of
// an entry is the extension added to a bare name: jpg for JPEG, tif for TIFF.
constexpr TFormatFilter kWriteFormats[] = {
    {"PNG", "*.png"}, {"JPEG", "*.jpg *.jpeg"}, {"TIFF", "*.tif *.tiff"}, {"WebP", "*.webp"}, {"BMP", "*.bmp"}};

QString FormatFilter(const TFormatFilter& f, const QLocale& locale) {
  const QString text = Japanese(locale) ? QStringLiteral("%1 画像 (%2)") : QStringLiteral("%1 pictures (%2)");
  return text.arg(QString::fromLatin1(f.name), QString::fromLatin1(f.patterns));
}

}  // namespace

TFormatDialog::TFormatDialog(QObject* parent, QFileDialog::AcceptMode mode, QStringList filters)
    : QObject(parent),
      filters_(std::move(filters)),
      chooser_([mode](QWidget* owner, const QString& offered, const QStringList& filters, int filter) {
        // filters here is the lambda's own parameter, handed over by Execute; the constructor's
        // argument of that name has already been moved into filters_.
        return AskFile(owner, offered, filters, filter, mode);
      }) {}

bool TFormatDialog::Execute() {
  const std::optional<TChosenFile> chosen = chooser_(qobject_cast<QWidget*>(parent()), fileName_, filters_, filter_);
  // Cancelling leaves the name and filter as they were, so the next call offers the same ones
  // again.
  if (!chosen) return false;
  fileName_ = chosen->name;
  if (chosen->filter >= 0 && chosen->filter < filters_.size()) filter_ = chosen->filter;
  return true;
}

QStringList OpenFilters(const QLocale& locale) {
  QStringList all;
  QStringList filters;
  for (const TFormatFilter& f : kReadFormats) {
    all << QString::fromLatin1(f.patterns);
    filters << FormatFilter(f, locale);
  }
  const QString pictures = Japanese(locale) ? QStringLiteral("すべての画像 (%1)") : QStringLiteral("All pictures (%1)");
  filters.prepend(pictures.arg(all.join(QLatin1Char(' '))));
  filters << (Japanese(locale) ? QStringLiteral("すべてのファイル (*)") : QStringLiteral("All files (*)"));
  return filters;
}

QStringList SaveFilters(const QLocale& locale) {
  QStringList filters;
  for (const TFormatFilter& f : kWriteFormats) filters << FormatFilter(f, locale);
  return filters;
}

QString FilterExtension(const QString& filter) {
  // The capture starts after "(*." and stops at a space or closing bracket: "JPEG pictures (*.jpg
  // *.jpeg)" gives "jpg", while "All files (*)" has no dot and does not match.
  static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([^ )]+)"));
  const QRegularExpressionMatch match = pattern.match(filter);
  return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace detint
