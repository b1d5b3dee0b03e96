// The errors of opening, reading, creating and writing picture files, with the exact texts shown.
#pragma once

#include <string>

#include "colour/errors.h"

namespace detint {

// A system call's description of errno, as the messages embed it.
std::string SystemErrorText(int errorNumber);

// The full path the messages show for a file name: absolute, with "." and ".." resolved.
std::string FullPath(const std::string& name);

// The file to read does not exist or cannot be opened for reading.
// Message: "ファイル <full path> は開けません。 <description> ", the description without trailing
// blanks, line breaks and full stops.
class EFOpenError : public Exception {
 public:
  EFOpenError(const std::string& fullPath, int errorNumber);
};

// The file ended where more bytes were needed, or the device failed while reading.
class EReadError : public Exception {
 public:
  EReadError() : Exception("ストリームからの読み取りエラー") {}
};

// The bytes are not a bitmap this program reads.
class EInvalidGraphic : public Exception {
 public:
  EInvalidGraphic() : Exception("ビットマップ画像が無効です") {}
};

// A system error, such as memory that cannot be had. The code is the platform's error code
// the message has always shown (8 for lack of memory); the description comes from the system.
class EOSError : public Exception {
 public:
  EOSError(int code, const std::string& description);
  int Code() const { return code_; }

 private:
  int code_;
};

// The picture needs more memory than can be had: "システム エラー。コード: 8。" and, on the next
// line, the system's description of ENOMEM.
EOSError OutOfMemoryError();

// The file to write cannot be created or replaced.
// Message: "ファイル "<full path>" を作成できません。<description>".
class EFCreateError : public Exception {
 public:
  EFCreateError(const std::string& fullPath, int errorNumber);
};

// Writing the file failed (a full disk, a failing device).
class EWriteError : public Exception {
 public:
  EWriteError() : Exception("ストリームへの書き込みエラー") {}
};

}  // namespace detint
