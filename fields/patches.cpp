// Reading and writing patch texts and files, and checking a set of patches.
#include "fields/patches.h"

#include <charconv>
#include <cstdint>

namespace detint {

namespace {

// '\r' counts as a blank so that a line of a CRLF file, which ParsePatchFile cuts at '\n', ends
// cleanly.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Empty parts are kept: "1,,2" gives three and an empty text gives one, so the callers' part
// counts hold and Whole then refuses the empty part. The views point into the caller's text.
std::vector<std::string_view> Split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = s.find(by);
    parts.push_back(Trim(s.substr(0, at)));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Decimal digits only, no sign, at most limit; false otherwise.
bool Whole(std::string_view t, std::int64_t limit, int& value) {
  // Ten digits are enough for INT32_MAX and at most 9999999999, which fits an int64, so from_chars
  // below cannot overflow and its result needs no check. Leading zeros count towards the ten.
  if (t.empty() || t.size() > 10) return false;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
  }
  std::int64_t v = 0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  if (v > limit) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

TPatch ParsePatch(std::string_view text, const std::string& where) {
  const std::string shown(Trim(text));
  // Always throws; the TPatch return type only lets the checks below write "return fail(...)".
  const auto fail = [&](const TText& why) -> TPatch {
    throw EPatchError(
        Tr("%1: %2 (a patch is X,Y,W,H=KIND, KIND white, black, neutral, a grey level L or a colour "
           "R,G,B): %3",
           where, why, shown));
  };
  // The first "=" divides the text; a second one falls into the kind, where Whole refuses it.
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return fail(Tr("no = before the patch's kind"));
  const std::vector<std::string_view> rect = Split(text.substr(0, equals), ',');
  if (rect.size() != 4) return fail(Tr("the rectangle is not four numbers X,Y,W,H"));
  TPatch p;
  p.where = where;
  int values[4] = {};
  static const char* const kNames[4] = {"X", "Y", "W", "H"};
  for (int k = 0; k < 4; ++k) {
    if (!Whole(rect[static_cast<std::size_t>(k)], INT32_MAX, values[k]))
      return fail(Tr("%1 is not a whole number from 0", kNames[k]));
  }
  if (values[2] == 0 || values[3] == 0) return fail(Tr("the patch has zero size"));
  // Summed in 64 bits, since 2147483647 + 1 would overflow an int. Past this check the right and
  // bottom edges of the patch fit an int.
  if (static_cast<std::int64_t>(values[0]) + values[2] > INT32_MAX ||
      static_cast<std::int64_t>(values[1]) + values[3] > INT32_MAX)
    return fail(Tr("the patch reaches beyond any picture"));
  p.rect = {values[0], values[1], values[2], values[3]};
  const std::string_view kind = Trim(text.substr(equals + 1));
  if (kind == "white") {
    p.kind = TPatchKind::White;
    p.levels = {255, 255, 255};
  } else if (kind == "black") {
    // The levels stay at their initial 0,0,0.
    p.kind = TPatchKind::Black;
  } else if (kind == "neutral") {
    // The levels stay 0 here too, but only because the grey is unknown; they must not be read as
    // black.
    p.kind = TPatchKind::Neutral;
  } else {
    const std::vector<std::string_view> levels = Split(kind, ',');
    if (levels.size() != 1 && levels.size() != 3) return fail(Tr("the kind is not white, black, neutral, L or R,G,B"));
    for (std::size_t c = 0; c < 3; ++c) {
      // A single level fills all three channels: "128" gives 128,128,128.
      if (!Whole(levels[levels.size() == 1 ? 0 : c], 255, p.levels[c]))
        return fail(Tr("a level of the kind is not a whole number 0..255"));
    }
    // The count of numbers decides, not their values: "128,128,128" is a Colour, and PatchText
    // writes it back with three numbers.
    p.kind = levels.size() == 1 ? TPatchKind::Grey : TPatchKind::Colour;
  }
  return p;
}

std::vector<TPatch> ParsePatchFile(std::string_view text, const std::string& name) {
  if (text.size() > kMaxPatchFileBytes)
    throw EPatchError(Tr("%1: the file is larger than %2 bytes", name, kMaxPatchFileBytes));
  std::vector<TPatch> patches;
  int line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    std::string_view content = text.substr(0, end);
    // A last line without '\n' is still read, and a '\n' at the very end adds no empty line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::string where = name + ":" + std::to_string(line);
    // Tested before the comment is cut off, so a NUL after "#" is refused as well.
    if (content.find('\0') != std::string_view::npos) throw EPatchError(Tr("%1: the line is not text", where));
    content = Trim(content.substr(0, content.find('#')));
    if (content.empty()) continue;
    // Only lines that hold a patch count towards the limit, while the line number in where counts
    // all of them.
    if (patches.size() == kMaxPatches) throw EPatchError(Tr("%1: more than %2 patches", where, kMaxPatches));
    patches.push_back(ParsePatch(content, where));
  }
  return patches;
}

// Compares each patch with those before it, so the first overlap found is reported at the later
// patch. The messages number patches from 1.
void CheckPatchSet(const std::vector<TPatch>& patches) {
  if (patches.size() > kMaxPatches)
    throw EPatchError(Tr("%1: more than %2 patches", patches[kMaxPatches].where, kMaxPatches));
  for (std::size_t k = 0; k < patches.size(); ++k) {
    const TPixelRect& a = patches[k].rect;
    for (std::size_t j = 0; j < k; ++j) {
      const TPixelRect& b = patches[j].rect;
      // The right and bottom edges are exclusive, so patches may touch: left 0 with width 10 is
      // apart from left 10.
      const bool apart = static_cast<std::int64_t>(a.left) + a.width <= b.left ||
                         static_cast<std::int64_t>(b.left) + b.width <= a.left ||
                         static_cast<std::int64_t>(a.top) + a.height <= b.top ||
                         static_cast<std::int64_t>(b.top) + b.height <= a.top;
      if (!apart)
        throw EPatchError(Tr("%1: patch %2 (%3) overlaps patch %4 (%5)", patches[k].where, k + 1, PatchText(patches[k]),
                             j + 1, PatchText(patches[j])));
    }
  }
}

// Only the right and bottom edges are tested; ParsePatch already keeps left and top from being
// negative.
void CheckPatchesInside(const std::vector<TPatch>& patches, int width, int height) {
  for (std::size_t k = 0; k < patches.size(); ++k) {
    const TPixelRect& r = patches[k].rect;
    if (static_cast<std::int64_t>(r.left) + r.width > width || static_cast<std::int64_t>(r.top) + r.height > height)
      throw EPatchError(Tr("%1: patch %2 (%3) does not lie inside the picture of %4 x %5 pixels", patches[k].where,
                           k + 1, PatchText(patches[k]), width, height));
  }
}

std::string PatchText(const TPatch& p) {
  std::string t = std::to_string(p.rect.left) + "," + std::to_string(p.rect.top) + "," + std::to_string(p.rect.width) +
                  "," + std::to_string(p.rect.height) + "=";
  switch (p.kind) {
    case TPatchKind::White:
      return t + "white";
    case TPatchKind::Black:
      return t + "black";
    case TPatchKind::Neutral:
      return t + "neutral";
    case TPatchKind::Grey:
      return t + std::to_string(p.levels[0]);
    // Leaves the switch for the three-number form below.
    case TPatchKind::Colour:
      break;
  }
  return t + std::to_string(p.levels[0]) + "," + std::to_string(p.levels[1]) + "," + std::to_string(p.levels[2]);
}

// Black and Neutral give zero light without calling light. For Neutral the zeros stand for no
// known value, so the caller has to look at the kind.
TVector3 KnownLight(const TPatch& patch, const std::function<double(int level, int channel)>& light) {
  TVector3 known{};
  if (patch.kind == TPatchKind::Black || patch.kind == TPatchKind::Neutral) return known;
  for (int c = 0; c < 3; ++c) known[c] = light(patch.levels[static_cast<std::size_t>(c)], c);
  return known;
}

}  // namespace detint
