// The errors of opening, reading, creating and writing files, with the exact texts shown (the
// window's Japanese; detint-cli says them in the user's language).
#pragma once

#include <string>

#include "base/exception.h"

namespace detint {

// A system call's description of errno, as the messages embed it.
std::string SystemErrorText(int errorNumber);

// The full path the messages show for a file name: absolute, with "." and ".." resolved.
std::string FullPath(const std::string& name);

// The errno of the system call behind a failure, kept beside the fixed message so that a caller
// can name the reason ("No space left on device") without changing what the window shows.
class TSystemReason {
 public:
  explicit TSystemReason(int errorNumber) : errorNumber_(errorNumber) {}
  // 0 when the failure had no system error (a file that ends early, a write that wrote nothing).
  int ErrorNumber() const { return errorNumber_; }
  // The system's description of ErrorNumber(), or empty when it is 0.
  std::string Reason() const;

 private:
  int errorNumber_;
};

// The file to read does not exist or cannot be opened for reading.
// Message: "ファイル <full path> は開けません。 <description> ", the description without trailing
// blanks, line breaks and full stops.
class EFOpenError : public Exception {
 public:
  EFOpenError(const std::string& fullPath, int errorNumber);
};

// The file ended where more bytes were needed (ErrorNumber() 0), or the device failed while
// reading (its errno).
class EReadError : public Exception, public TSystemReason {
 public:
  explicit EReadError(int errorNumber = 0)
      : Exception(Tr("stream read error"), TShownIn::Japanese), TSystemReason(errorNumber) {}
};

// The file to write cannot be created or replaced.
// Message: "ファイル "<full path>" を作成できません。<description>".
class EFCreateError : public Exception, public TSystemReason {
 public:
  EFCreateError(const std::string& fullPath, int errorNumber);
};

// Writing the file failed (a full disk, a failing device). The message is always the same;
// ErrorNumber() and Reason() tell which failure it was.
class EWriteError : public Exception, public TSystemReason {
 public:
  explicit EWriteError(int errorNumber = 0)
      : Exception(Tr("stream write error"), TShownIn::Japanese), TSystemReason(errorNumber) {}
};

}  // namespace detint
