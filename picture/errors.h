// The errors of reading a picture and of holding it in memory, with the exact texts shown; the
// errors of the files themselves come with them.
#pragma once

#include <string>

#include "files/errors.h"

namespace detint {

// The bytes are not a bitmap this program reads.
class EInvalidGraphic : public Exception {
 public:
  EInvalidGraphic() : Exception(Tr("invalid bitmap picture"), TShownIn::Japanese) {}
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

}  // namespace detint
