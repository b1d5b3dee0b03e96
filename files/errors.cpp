// Message texts of the file errors.
#include "files/errors.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace detint {

std::string SystemErrorText(int errorNumber) { return std::strerror(errorNumber); }

std::string TSystemReason::Reason() const { return errorNumber_ == 0 ? std::string() : SystemErrorText(errorNumber_); }

// Works on the text alone after making the name absolute: "/a/b/../c" becomes "/a/c" even if b is
// a symbolic link, and the file need not exist. If the absolute path cannot be formed, the name is
// shown as given.
std::string FullPath(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(name, ec);
  if (ec) return name;
  return full.lexically_normal().string();
}

namespace {

std::string WithoutTrailingStops(std::string text) {
  while (!text.empty()) {
    const char c = text.back();
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '.') break;
    text.pop_back();
  }
  return text;
}

}  // namespace

// Unlike the other errors here, this one carries no TSystemReason, so the error number survives
// only as words in the message.
EFOpenError::EFOpenError(const std::string& fullPath, int errorNumber)
    : Exception(Tr("cannot open the file %1: %2", fullPath, WithoutTrailingStops(SystemErrorText(errorNumber))),
                TShownIn::Japanese) {}

EFCreateError::EFCreateError(const std::string& fullPath, int errorNumber)
    : Exception(Tr("cannot create the file \"%1\": %2", fullPath, SystemErrorText(errorNumber)), TShownIn::Japanese),
      TSystemReason(errorNumber) {}

}  // namespace detint
