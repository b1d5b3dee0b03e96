// The description of an ICC profile LittleCMS opened.
#pragma once

#include <lcms2.h>

#include <string>

namespace detint::icc {

// The profile's English description as stored, "unnamed" when the profile has none.
std::string ProfileDescription(cmsHPROFILE profile);

}  // namespace detint::icc
