// Message texts of the file errors.
#include "files/errors.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace detint {

std::string SystemErrorText(int errorNumber) { return std::strerror(errorNumber); }

// strerror(0) still gives a text such as "Success", so 0 is answered before the call.
std::string TSystemReason::Reason() const { return errorNumber_ == 0 ? std::string() : SystemErrorText(errorNumber_); }

std::string FullPath(const std::string& name) {
  // With ec a failure does not throw; the name is then returned as given.
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(name, ec);
  if (ec) return name;
  // Works on the text alone: "/a/x/../b" becomes "/a/b" even where x is a symbolic link.
  return full.lexically_normal().string();
}

namespace {

std::string WithoutTrailingStops(std::string text) {
  while (!text.empty()) {
    const char c = text.back();
    // Bytes of multi-byte UTF-8 characters are 0x80 or above, so none is cut.
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '.') break;
    text.pop_back();
  }
  return text;
}

}  // namespace

EFOpenError::EFOpenError(const std::string& fullPath, int errorNumber)
    : Exception("ファイル " + fullPath + " は開けません。 " + WithoutTrailingStops(SystemErrorText(errorNumber)) +
                " ") {}

// Unlike EFOpenError, keeps the number for Reason() and the description's ending untrimmed.
EFCreateError::EFCreateError(const std::string& fullPath, int errorNumber)
    : Exception("ファイル \"" + fullPath + "\" を作成できません。" + SystemErrorText(errorNumber)),
      TSystemReason(errorNumber) {}

}  // namespace detint
