// The library's error, and the translation of every error below it into it.
#include "detint/error.h"

#include <new>

#include "base/exception.h"
#include "cli/process.h"
#include "library/errors.h"
#include "picture/errors.h"

namespace detint::lib {

Error::Error(const std::string& message) : std::runtime_error(message) {}

void RethrowAsError() {
  try {
    throw;
  } catch (const Error&) {
    throw;
  } catch (const Exception& e) {
    throw Error(cli::Describe(e));
  } catch (const std::bad_alloc&) {
    throw Error(OutOfMemoryError().Message());
  }
}

}  // namespace detint::lib
