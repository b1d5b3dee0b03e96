// Reading the pictures of a run and writing the corrected ones, in whichever format.
#include "cli/picture_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "cli/options.h"
#include "picture/errors.h"
#include "picture/safe_file.h"

namespace detint::cli {

namespace {

// Whether a picture's first bytes are BMP's, read by our own reader. Throws EFormatError for an
// empty file and for the start of a format detint does not read, before any decoder sees it.
bool LooksLikeBmp(const std::uint8_t* bytes, std::size_t size) {
  // One byte is too short to be anything: our reader says what is wrong with it.
  if (size == 1) return true;
  return formats::ReadFormatOf(bytes, size) == formats::TReadFormat::Bmp;
}

// Everything a stream gives until its end: standard input, or a pipe or device named as IN.
std::vector<std::uint8_t> ReadWhole(int fd) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(errno);
    if (n == 0) return bytes;
    if (bytes.size() > kMaxPixelBytes + (std::uint64_t{1} << 20)) throw OutOfMemoryError();
    const bool probed = bytes.size() >= formats::kProbeBytes;
    bytes.insert(bytes.end(), chunk, chunk + n);
    // A stream that holds no picture format is refused at its first bytes, not read to its end
    // (/dev/zero has none).
    if (!probed && bytes.size() >= formats::kProbeBytes) LooksLikeBmp(bytes.data(), bytes.size());
  }
}

// Whether IN names a pipe, a socket or a character device ("<(command)", "/dev/stdin"): read
// whole, as standard input is, since it can be read only once and has no size.
bool IsStream(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode));
}

std::vector<std::uint8_t> ReadStream(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw EFOpenError(FullPath(path), errno);
  try {
    std::vector<std::uint8_t> bytes = ReadWhole(fd);
    ::close(fd);
    return bytes;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

// Refuses a BMP picture whose header, in its first bytes, gives more pixels than limits allow.
// Its memory is checked by the reader itself.
void CheckBmpSize(const std::uint8_t* bytes, std::size_t size, const formats::TReadLimits& limits) {
  if (size < 26) return;  // too short for a header: the reader says what is wrong
  const auto u16 = [&](std::size_t at) { return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8; };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  // An OS/2 core header (12 bytes) has 16-bit sides; the others signed 32-bit ones, a negative
  // height for rows top first.
  const bool core = u32(14) == 12;
  // Each side is widened apart: a conditional of an unsigned and a signed 32-bit side would be
  // unsigned, and read a top-down height as four thousand million rows.
  const std::int64_t width = core ? std::int64_t{u16(18)} : std::int64_t{static_cast<std::int32_t>(u32(18))};
  const std::int64_t height = core ? std::int64_t{u16(20)} : std::int64_t{static_cast<std::int32_t>(u32(22))};
  formats::CheckPictureSize(static_cast<std::uint64_t>(std::abs(width)), static_cast<std::uint64_t>(std::abs(height)),
                            0, false, limits);
}

// The first bytes of a regular file, enough to tell its format; none for any other file (a FIFO,
// a device), which must not be read twice.
std::optional<std::vector<std::uint8_t>> StartOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::vector<std::uint8_t> start(formats::kProbeBytes);
  std::ifstream file(path, std::ios::binary);
  file.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  return start;
}

}  // namespace

bool LooksLikeBmp(const std::string& path) {
  const std::optional<std::vector<std::uint8_t>> start = StartOf(path);
  return !start || LooksLikeBmp(start->data(), start->size());
}

std::optional<formats::TFileFormat> FormatOfFile(const std::string& path) {
  const std::optional<std::vector<std::uint8_t>> start = StartOf(path);
  return start ? formats::FormatOfContent(start->data(), start->size()) : std::nullopt;
}

TLoaded LoadInput(const std::string& input, TReadNotes& notes, const formats::TReadLimits& limits) {
  TLoaded loaded;
  if (input == kStandardStream || IsStream(input)) {
    const std::vector<std::uint8_t> bytes = input == kStandardStream ? ReadWhole(STDIN_FILENO) : ReadStream(input);
    if (LooksLikeBmp(bytes.data(), bytes.size())) {
      CheckBmpSize(bytes.data(), bytes.size(), limits);
      loaded.bmp = ReadBmp(bytes.data(), bytes.size(), kMaxPixelBytes, &notes);
      loaded.format = formats::TFileFormat::Bmp;
    } else {
      loaded.image = formats::TImage::ReadBytes(bytes);
      loaded.format = formats::FormatOfContent(bytes.data(), bytes.size());
    }
    return loaded;
  }
  const std::optional<std::vector<std::uint8_t>> start = StartOf(input);
  if (!start || LooksLikeBmp(start->data(), start->size())) {
    if (start) CheckBmpSize(start->data(), start->size(), limits);
    loaded.bmp = LoadBmp(input, &notes);
    loaded.format = formats::TFileFormat::Bmp;
  } else {
    loaded.image = formats::TImage::Read(input);
    loaded.format = formats::FormatOfContent(start->data(), start->size());
  }
  return loaded;
}

formats::TFileFormat OutputFormat(const TSettings& settings, const std::string& output,
                                  std::optional<formats::TFileFormat> inputFormat) {
  if (settings.format) return *settings.format;
  if (output != kStandardStream) {
    try {
      if (const auto format = formats::FormatOfName(output)) return *format;
    } catch (const formats::EFormatError&) {
      // An --out-dir name with an extension of no picture format: the input's format decides.
    }
  }
  // A picture in a format detint does not write (GIF, say) is written losslessly.
  return inputFormat.value_or(formats::TFileFormat::Png);
}

formats::TImage ImageOf(const TPicture& picture) {
  const int w = picture.Width();
  const int h = picture.Height();
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  std::uint8_t* s = samples.data();
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const TColor c = picture.Pixel(i, j);
      *s++ = static_cast<std::uint8_t>(RedOf(c));
      *s++ = static_cast<std::uint8_t>(GreenOf(c));
      *s++ = static_cast<std::uint8_t>(BlueOf(c));
    }
  }
  return formats::TImage::FromSamples(w, h, 3, std::move(samples));
}

TPicture PictureOf(formats::TImage image) {
  TPicture picture(image.Width(), image.Height(), 24);
  for (int j = 0; j < image.Height(); ++j) {
    for (int i = 0; i < image.Width(); ++i) picture.SetPixel(i, j, image.Pixel(i, j));
  }
  return picture;
}

const char* FormatName(formats::TFileFormat format) {
  switch (format) {
    case formats::TFileFormat::Bmp:
      return "BMP";
    case formats::TFileFormat::Png:
      return "PNG";
    case formats::TFileFormat::Jpeg:
      return "JPEG";
    case formats::TFileFormat::Tiff:
      return "TIFF";
    case formats::TFileFormat::Webp:
      return "WebP";
  }
  return "";
}

void WriteBytes(const std::string& output, std::string_view bytes, std::ostream& out) {
  if (output == kStandardStream) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw EWriteError(errno);
  } else {
    WriteFileSafely(output, bytes);
  }
}

std::string_view View(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool Holds16Bits(formats::TFileFormat format) {
  return format == formats::TFileFormat::Png || format == formats::TFileFormat::Tiff;
}

}  // namespace detint::cli
