// Patches as the user writes them, "X,Y,W,H=KIND": a rectangle of the picture and what it is known
// to be, given one by one or as a file of one patch a line.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"
#include "colour/cast_fit.h"
#include "colour/region_levels.h"

namespace detint {

// A patch text, a patch file or a set of patches that cannot be used; the message names where.
class EPatchError : public Exception {
 public:
  using Exception::Exception;
};

// The most bytes a patch file may have: a thousand patches of a short line each fit in far less.
constexpr std::size_t kMaxPatchFileBytes = 256 * 1024;

struct TPatch {
  TPixelRect rect;
  TPatchKind kind = TPatchKind::White;
  std::array<int, 3> levels{};  // a grey level's (three equal) or a colour's levels, 0..255
  std::string where;            // "--patch" or "FILE:LINE", for the messages about it
};

// "X,Y,W,H=KIND": X and Y from 0, W and H from 1, decimal; KIND white, black, neutral (a grey of
// unknown level), a grey level L or a colour R,G,B, levels 0..255 of the picture's encoding.
// Blanks around the parts are allowed. where stands for the text in the message.
TPatch ParsePatch(std::string_view text, const std::string& where);

// The patches of a file's text, one a line; blank lines and "#" to the end of a line are left
// out. name stands for the file in the messages ("NAME:LINE: ...").
std::vector<TPatch> ParsePatchFile(std::string_view text, const std::string& name);

// A set of patches is at most kMaxPatches and no two of them overlap. Throws EPatchError naming
// the second of two that overlap.
void CheckPatchSet(const std::vector<TPatch>& patches);

// Throws EPatchError for the first patch that does not lie wholly inside a picture of width x height.
void CheckPatchesInside(const std::vector<TPatch>& patches, int width, int height);

// The text ParsePatch reads back as the same patch.
std::string PatchText(const TPatch& patch);

// The known light of a patch of that kind and levels, given each level's relative light.
TVector3 KnownLight(const TPatch& patch, const std::function<double(int level, int channel)>& light);

}  // namespace detint
