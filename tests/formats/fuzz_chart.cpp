// libFuzzer target for the readers of chart references (CGATS) and patch files: any bytes are
// refused with their own error or read into a chart whose patches lie in its grid, and into patches
// that read back from their own text as themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fields/patches.h"
#include "formats/chart/cgats.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const detint::formats::TChartReference chart = detint::formats::ReadChartReference(text, "f");
    Check(!chart.patches.empty() && chart.patches.size() <= detint::formats::kMaxChartPatches);
    for (const auto& p : chart.patches)
      Check(p.row >= 0 && p.row < chart.rows && p.column >= 0 && p.column < chart.columns && p.line >= 1);
  } catch (const detint::formats::ECgatsError&) {
  }
  try {
    const std::vector<detint::TPatch> patches = detint::ParsePatchFile(text, "f");
    Check(patches.size() <= detint::kMaxPatches);
    for (const detint::TPatch& p : patches) {
      Check(!p.rect.Empty());
      const detint::TPatch again = detint::ParsePatch(detint::PatchText(p), "again");
      Check(again.rect == p.rect && again.kind == p.kind && again.levels == p.levels);
    }
    try {
      detint::CheckPatchSet(patches);
    } catch (const detint::EPatchError&) {
    }
  } catch (const detint::EPatchError&) {
  }
  return 0;
}
