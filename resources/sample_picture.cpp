// Reads the built-in sample picture from the application's resources.
#include "resources/sample_picture.h"

#include <QFile>

#include <stdexcept>

#include "picture/bmp_reader.h"

namespace detint {

TPicture SamplePicture() {
  QFile file(QString::fromLatin1(kSampleResource));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("the sample picture is missing from the program");
  const QByteArray bytes = file.readAll();
  return ReadBmp(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
}

}  // namespace detint
