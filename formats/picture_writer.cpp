// Writing any picture detint holds, in any format it writes.
#include "formats/picture_writer.h"

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "files/errors.h"
#include "files/safe_file.h"
#include "formats/vips/vips_client.h"
#include "picture/bmp_writer.h"

namespace detint::formats {

namespace {

// A whole encoded file into the target.
void WriteBytes(const std::vector<std::uint8_t>& bytes, const TWriteTarget& target) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (target.out == nullptr) {
    WriteFileSafely(target.path, view);
    return;
  }
  target.out->write(view.data(), static_cast<std::streamsize>(view.size()));
  target.out->flush();
  // The state is tested only after the flush, so a failure to pass on bytes still buffered in the
  // stream is caught too, not just one in write itself.
  if (!*target.out) throw EWriteError(errno);
}

}  // namespace

void WritePicture(TPicture&& picture, TFileFormat format, int quality, const TWriteTarget& target) {
  if (format != TFileFormat::Bmp) {
    // The picture's storage goes as soon as its samples are made.
    const TSampleRaster samples = std::exchange(picture, TPicture()).AsSamples();
    WriteBytes(EncodeSampleRaster(samples, format, quality), target);
    return;
  }
  const TBitmap bmp = std::exchange(picture, TPicture()).AsBmp();
  if (target.out != nullptr)
    WriteBytes(EncodeBmp(bmp), target);
  else
    SaveBmp(bmp, target.path);
}

}  // namespace detint::formats
