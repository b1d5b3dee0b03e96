// Picture files for the window tests written and read back by libvips, and detint-cli run on them.
// Include libvips (<vips/vips8>) before Qt, whose keyword macros would break glib's headers.
#pragma once

#include <QCryptographicHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <vips/vips8>

namespace detint::test {

// Writes image to path by its extension (WebP lossless, so that its samples are the picture's).
inline QString Write(const vips::VImage& image, const QString& path) {
  image.write_to_file(path.toUtf8().constData(),
                      path.endsWith(".webp") ? vips::VImage::option()->set("lossless", true) : nullptr);
  return path;
}

// A file's decoded samples and their layout, as one comparable text.
inline QString Decoded(const QString& path) {
  const vips::VImage image = vips::VImage::new_from_file(path.toUtf8().constData());
  std::size_t size = 0;
  void* memory = image.write_to_memory(&size);
  const QByteArray bytes(static_cast<const char*>(memory), static_cast<qsizetype>(size));
  g_free(memory);
  return QStringLiteral("%1x%2 %3 bands, format %4: %5")
      .arg(image.width())
      .arg(image.height())
      .arg(image.bands())
      .arg(int(image.format()))
      .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
}

#ifdef DETINT_CLI
// detint-cli run with arguments: nothing where it succeeds, else its error output.
inline QString RunCli(const QStringList& arguments) {
  QProcess run;
  run.start(DETINT_CLI, arguments);
  if (!run.waitForFinished(60000)) return QStringLiteral("did not finish");
  return run.exitCode() == 0 ? QString() : QString::fromUtf8(run.readAllStandardError());
}
#endif

}  // namespace detint::test
