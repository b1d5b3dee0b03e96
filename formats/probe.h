// The one look at an input before it is read: its first bytes decide which reader takes it, and
// every later step takes that answer instead of looking again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/file_format.h"
#include "formats/open_file.h"
#include "formats/sample_raster.h"

namespace detint::formats {

class TProbe {
 public:
  // The file at path. A regular file is opened once and kept open for its reader; its first
  // kProbeBytes bytes are read. A pipe, a socket or a character device ("<(command)",
  // "/dev/stdin") can be read only once and has no size: it is read to its end and held. Throws
  // EFOpenError, with the text the BMP reader gives, for a file that cannot be opened, a folder
  // or any other kind of file; EReadError when a stream cannot be read; and, for a stream, as
  // Format() as soon as its first bytes show no format detint reads (/dev/zero is not read on).
  static TProbe Of(const std::string& path);

  // The regular file at path, opened and read as Of does one. Anything else is refused with the
  // error Of gives a folder or another kind of file, without a byte read: a pipe is never waited
  // on, a device never read.
  static TProbe OfFile(const std::string& path);

  // The standard input, read as a stream is. name is what messages call it.
  static TProbe OfStandardInput(const std::string& name);

  // The name the input was given by.
  const std::string& Name() const { return name_; }

  // The format of the first bytes. A single byte is BMP's, whose reader says what is wrong with
  // it. Throws EFormatError "empty file: no picture in it" for no bytes, and as ReadFormatOf for
  // the start of any format detint does not read.
  TReadFormat Format() const;

  // The format among those detint writes, by the same bytes; nullopt for GIF and for what
  // Format() refuses.
  std::optional<TFileFormat> WrittenFormat() const;

  // The regular file, open; null for a stream, whose bytes Bytes() holds.
  const TOpenFile* File() const { return file_ ? &*file_ : nullptr; }

  // A stream's whole content; empty for a regular file.
  const std::vector<std::uint8_t>& Bytes() const { return *bytes_; }
  // The same bytes, for a reader that keeps them while it reads them in passes.
  const std::shared_ptr<const std::vector<std::uint8_t>>& SharedBytes() const { return bytes_; }

  // The first bytes, up to kProbeBytes of them.
  const std::uint8_t* Start() const { return file_ ? start_.data() : bytes_->data(); }
  std::size_t StartSize() const { return file_ ? start_.size() : std::min(bytes_->size(), kProbeBytes); }

 private:
  TProbe() = default;
  std::string name_;
  std::optional<TOpenFile> file_;
  std::vector<std::uint8_t> start_;  // of a regular file
  // A stream's bytes; none for a regular file.
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_ = std::make_shared<const std::vector<std::uint8_t>>();
};

}  // namespace detint::formats
