// Reading the picture file the window loads on the one descriptor the probe opened.
#include "window/picture_file.h"

#include "formats/probe.h"
#include "picture/bmp_reader.h"
#include "window/other_formats.h"

namespace detint {

namespace {

// A regular file only: the window never waits on a pipe nor reads a device.
formats::TProbe Look(const std::string& path) { return formats::TProbe::OfFile(path); }

TBitmap ReadBmp(const formats::TProbe& probe) { return LoadBmpFrom(probe.File()->Fd(), probe.Name(), nullptr); }

}  // namespace

TBitmap ReadBmpFile(const std::string& path) { return ReadBmp(Look(path)); }

formats::TPicture ReadPictureFile(const std::string& path) {
  const formats::TProbe probe = Look(path);
  if (std::optional<formats::TPicture> other = ReadOtherFormat(probe)) return std::move(*other);
  return ReadBmp(probe);
}

formats::TPicture ReadPictureFileWithContent(const std::string& path) {
  const formats::TProbe probe = Look(path);
  RefuseEmpty(probe);
  if (std::optional<formats::TPicture> other = ReadOtherFormat(probe)) return std::move(*other);
  return ReadBmp(probe);
}

}  // namespace detint
