// Reading BMP files into pictures.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "picture/bitmap.h"

namespace detint {

// What a read noticed that is not an error.
struct TReadNotes {
  // The pixel data ends early: only the first completeRows rows in file order are whole; the
  // pixels after them hold value 0 (black, or the first colour of a colour table).
  bool pixelDataShort = false;
  std::int64_t completeRows = 0;
};

// The system call through which LoadBmp reads its file. Tests replace it to simulate a failing
// device or a file that shrinks while it is read; it follows ::pread (errno on failure).
struct TFileReader {
  std::function<ssize_t(int fd, void* buffer, std::size_t n, off_t offset)> pread;
};

// The real system call.
TFileReader SystemFileReader();

// Reads the BMP file at path, opened for reading only. A file of zero bytes is the empty
// picture. Throws EFOpenError when the file cannot be opened, EReadError when it ends inside its
// headers, masks or colour table, EInvalidGraphic for what is not a bitmap this program reads,
// and the out-of-memory EOSError for a picture too big to hold. A named pipe, a device or
// anything else that is not a regular file cannot be opened. A read that fails, or finds the file
// shorter than it was when opened, throws EReadError.
TBitmap LoadBmp(const std::string& path);
TBitmap LoadBmp(const std::string& path, TReadNotes* notes);
TBitmap LoadBmp(const std::string& path, TReadNotes* notes, const TFileReader& reader);

// Reads the BMP file already open for reading as fd (a regular file, left open), with the same
// rules; path names it in messages.
TBitmap LoadBmpFrom(int fd, const std::string& path, TReadNotes* notes);

// Reads a BMP file held in memory, with the same rules. A picture whose pixel storage would
// exceed maxPixelBytes fails as lack of memory, as one above kMaxPixelBytes always does.
TBitmap ReadBmp(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixelBytes = kMaxPixelBytes,
                TReadNotes* notes = nullptr);

}  // namespace detint
