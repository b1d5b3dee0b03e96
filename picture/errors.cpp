// Message texts of the picture errors.
#include "picture/errors.h"

#include <cerrno>

namespace detint {

EOSError::EOSError(int code, const std::string& description)
    : Exception(Tr("system error, code %1: %2", code, description), TShownIn::Japanese), code_(code) {}

EOSError OutOfMemoryError() { return EOSError(8, SystemErrorText(ENOMEM)); }

}  // namespace detint
