// Inside the library: every public call lets its errors out as detint::lib::Error.
#pragma once

#include <utility>

namespace detint::lib {

// Called inside a catch block: throws the error being handled as Error with detint-cli's message
// (an Error or anything that is not detint's own as it is).
[[noreturn]] void RethrowAsError();

// Runs step and gives its result, its errors as Error.
template <typename Step>
auto Translated(Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (...) {
    RethrowAsError();
  }
}

}  // namespace detint::lib
