// A libvips target that writes a PNG file into an open descriptor with one eXIf chunk.
#include "formats/vips/vips_png_target.h"

#include <unistd.h>

#include <cerrno>

namespace detint::formats {

namespace {

gint64 WriteFiltered(VipsTargetCustom*, gpointer data, gint64 length, gpointer user) {
  auto& sink = *static_cast<TFilteredDescriptor*>(user);
  sink.kept.clear();
  sink.filter.Pass(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length), sink.kept);
  // The errno stays in sink because libvips learns only of the -1; WriteMapped reads it to name
  // the cause.
  sink.error = WriteFully(sink.fd, sink.kept.data(), sink.kept.size());
  // The whole length is reported even when the filter kept fewer bytes, or libvips would hand over
  // the rest again.
  return sink.error == 0 ? length : -1;
}

}  // namespace

int WriteFully(int fd, const std::uint8_t* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so EIO stands in and the loop ends.
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

vips::VTarget FilteredTarget(TFilteredDescriptor& sink) {
  VipsTargetCustom* custom = vips_target_custom_new();
  // The handler holds only sink's address, so sink must not move while the target writes.
  g_signal_connect(custom, "write", G_CALLBACK(WriteFiltered), &sink);
  return vips::VTarget(VIPS_TARGET(custom));
}

}  // namespace detint::formats
