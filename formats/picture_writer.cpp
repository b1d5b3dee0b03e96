// Writing any picture detint holds, in any format it writes.
#include "formats/picture_writer.h"

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "files/errors.h"
#include "files/safe_file.h"
#include "formats/bmp_bridge.h"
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

void WritePicture(TWholePicture&& picture, TFileFormat format, int quality, const TWriteTarget& target) {
  if (format != TFileFormat::Bmp) {
    // Only one of the two forms is held during encoding: the BMP picture is released as soon as
    // its samples exist.
    if (picture.bmp) {
      picture.image = ImageOf(*picture.bmp);
      picture.bmp.reset();
    }
    // Encoding finishes in memory before WriteBytes runs, so a picture that cannot be encoded
    // leaves the target untouched.
    WriteBytes(picture.image->Encode(format, quality), target);
    return;
  }
  if (!picture.bmp) {
    picture.bmp = PictureOf(*picture.image);
    picture.image.reset();
  }
  if (target.out != nullptr)
    WriteBytes(EncodeBmp(*picture.bmp), target);
  else
    SaveBmp(*picture.bmp, target.path);
}

}  // namespace detint::formats
