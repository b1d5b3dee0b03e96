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
#include "files/safe_file.h"
#include "formats/errors.h"
#include "formats/file_format.h"
#include "formats/read_limits.h"
#include "picture/errors.h"

namespace detint::cli {

namespace {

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

}  // namespace

formats::TProbe ProbeInput(const std::string& input) {
  return input == kStandardStream ? formats::TProbe::OfStandardInput(input) : formats::TProbe::Of(input);
}

TLoaded LoadInput(const formats::TProbe& probe, TReadNotes& notes, const formats::TReadLimits& limits) {
  TLoaded loaded;
  const formats::TReadFormat format = probe.Format();
  if (format == formats::TReadFormat::Bmp) {
    CheckBmpSize(probe.Start(), probe.StartSize(), limits);
    if (const formats::TOpenFile* file = probe.File())
      loaded.bmp = LoadBmpFrom(file->Fd(), probe.Name(), &notes);
    else
      loaded.bmp = ReadBmp(probe.Bytes().data(), probe.Bytes().size(), kMaxPixelBytes, &notes);
    loaded.format = formats::TFileFormat::Bmp;
    return loaded;
  }
  loaded.image =
      probe.File() ? formats::TSampleImage::Read(probe.Name()) : formats::TSampleImage::ReadBytes(probe.Bytes());
  loaded.format = probe.WrittenFormat();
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

}  // namespace detint::cli
