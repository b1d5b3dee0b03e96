// The description of an ICC profile LittleCMS opened.
#include "icc/profile_description.h"

#include <vector>

namespace detint::icc {

std::string ProfileDescription(cmsHPROFILE profile) {
  const cmsUInt32Number size = cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", nullptr, 0);
  if (size <= 1) return "unnamed";
  std::vector<char> text(size);
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text.data(), size);
  return text.data();
}

}  // namespace detint::icc
