// A libvips target that writes a PNG file into an open descriptor with one eXIf chunk.
#include "formats/vips_png_target.h"

#include <unistd.h>

#include <cerrno>

namespace detint::formats {

namespace {

gint64 WriteFiltered(VipsTargetCustom*, gpointer data, gint64 length, gpointer user) {
  auto& sink = *static_cast<TFilteredDescriptor*>(user);
  sink.kept.clear();
  sink.filter.Pass(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length), sink.kept);
  for (std::size_t done = 0; done < sink.kept.size();) {
    const ssize_t n = ::write(sink.fd, sink.kept.data() + done, sink.kept.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is recorded as EIO and ends the loop, which
      // would otherwise spin.
      sink.error = n < 0 ? errno : EIO;
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  // libvips counts the bytes it handed over, whatever number the filter left in kept; returning
  // kept.size() could read as a short write.
  return length;
}

}  // namespace

// The signal holds the address of sink, so sink must outlive the returned target and must not
// move.
vips::VTarget FilteredTarget(TFilteredDescriptor& sink) {
  VipsTargetCustom* custom = vips_target_custom_new();
  g_signal_connect(custom, "write", G_CALLBACK(WriteFiltered), &sink);
  return vips::VTarget(VIPS_TARGET(custom));
}

}  // namespace detint::formats
