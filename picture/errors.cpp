// Message texts of the picture errors.
#include "picture/errors.h"

#include <cerrno>

namespace detint {

EOSError::EOSError(int code, const std::string& description)
    : Exception("システム エラー。コード: " + std::to_string(code) + "。\n" + description), code_(code) {}

EOSError OutOfMemoryError() { return EOSError(8, SystemErrorText(ENOMEM)); }

}  // namespace detint
