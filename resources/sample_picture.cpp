// Reads the built-in sample picture from the application's resources.
#include "resources/sample_picture.h"

#include <QResource>
#include <stdexcept>

#include "picture/bmp_reader.h"

namespace detint {

TBitmap SamplePicture() {
  // Stored uncompressed, the resource's bytes are read where they lie in the program.
  const QResource resource(QString::fromLatin1(kSampleResource));
  if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) {
    throw std::runtime_error("the sample picture is missing from the program");
  }
  return ReadBmp(resource.data(), static_cast<std::size_t>(resource.size()));
}

}  // namespace detint
