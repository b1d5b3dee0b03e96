// Pictures of the formats other than BMP in the window.
#include "window/other_formats.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "files/errors.h"
#include "formats/errors.h"
#include "formats/file_format.h"
#include "formats/picture_reader.h"
#include "formats/probe.h"
#include "formats/read_limits.h"
#include "formats/vips/vips_client.h"

namespace detint {

namespace {

// The message of a file no reader takes: the file, then the reason the formats library gives.
[[noreturn]] void Unreadable(const std::string& path, const std::string& reason) {
  throw Exception("ファイル " + FullPath(path) + " は画像として読み込めません。" + reason);
}

}  // namespace

std::optional<formats::TPicture> ReadOtherFormat(const formats::TProbe& probe) {
  // The BMP reader gives an empty file the empty picture and says what is wrong with one byte.
  if (probe.StartSize() <= 1) return std::nullopt;
  try {
    // The format is asked for inside the try, so an EFormatError thrown here also reaches the
    // caller as an error naming the file.
    if (probe.Format() == formats::TReadFormat::Bmp) return std::nullopt;
    if (!formats::BuiltWithLibvips()) Unreadable(probe.Name(), "This build of detint reads BMP files only.");
    formats::StartVipsModule();
    TReadNotes notes;
    return formats::TPictureReader::Open(probe)->ReadWhole(formats::TReadLimits{}, notes);
  } catch (const formats::EFormatError& e) {
    // Unreadable never returns, so no path runs off the end without a value.
    Unreadable(probe.Name(), e.Message());
  }
}

void RefuseEmpty(const formats::TProbe& probe) {
  if (probe.StartSize() == 0) Unreadable(probe.Name(), formats::kEmptyFileReason);
}

formats::TFileFormat SaveFormat(QString& name, const QString& filterExtension) {
  const std::string encoded = QFile::encodeName(name).toStdString();
  try {
    // Three outcomes: a known extension returns here, a name without one gives nullopt and goes on
    // below, and an unknown one throws.
    if (const std::optional<formats::TFileFormat> format = formats::FormatOfName(encoded)) return *format;
  } catch (const formats::EFormatError&) {
    throw Exception("拡張子 ." + QFileInfo(name).suffix().toStdString() +
                    " の形式では保存できません。.png .jpg .jpeg .tif .tiff .webp .bmp のどれかにしてください");
  }
  // The caller's name changes in place: "scan" with the filter extension "tif" becomes "scan.tif",
  // and with an empty one "scan.png". filterExtension therefore comes without its dot.
  name += QLatin1Char('.') + (filterExtension.isEmpty() ? QStringLiteral("png") : filterExtension);
  // The result is dereferenced unchecked and outside the try, so filterExtension must be an
  // extension that FormatOfName knows.
  return *formats::FormatOfName(QFile::encodeName(name).toStdString());
}

QString DroppedText(const formats::TDropped& dropped, formats::TFileFormat format) {
  if (!dropped.Any()) return QString();
  QStringList what;
  if (dropped.depth) what << QStringLiteral("16ビットの階調（8ビットにしました）");
  if (dropped.alpha) what << QStringLiteral("透明度（アルファチャンネル）");
  for (const std::string& name : dropped.metadata) {
    // Only the ICC profile's name is translated; other metadata names appear as they are.
    what << (name == "ICC profile" ? QStringLiteral("ICC プロファイル") : QString::fromStdString(name));
  }
  const QString formatName = QString::fromLatin1(formats::FormatName(format));
  // The two-argument arg fills both places of %1 and the %2 in one pass, so a percent sign
  // followed by a digit in a metadata name stays as text.
  return QStringLiteral("%1 形式で保存しました。%1 形式に入らないため、次のものは保存されていません：%2")
      .arg(formatName, what.join(QStringLiteral("、")));
}

}  // namespace detint
