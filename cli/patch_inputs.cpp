// Settling a run's patches: typed, from a file, or the cells of a chart.
#include "cli/patch_inputs.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/chart/cgats.h"

namespace detint::cli {

namespace {

// The bytes of a regular file of at most limit bytes; EUsage naming option otherwise.
std::string ReadSmallFile(const std::string& option, const std::string& path, std::size_t limit) {
  // With an error code the test does not throw: a path that is missing or cannot be examined
  // counts as not regular and gets the same message as a folder.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw EUsage(Tr("%1: %2 is not a regular file", option, path));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EUsage(Tr("%1: cannot read %2", option, path));
  std::string text;
  // One byte more than allowed is asked for, so that a file of exactly limit bytes can be told
  // from a larger one without reading the rest of it.
  text.resize(limit + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the end and fail bits, which is the normal case here, so
  // only bad() counts as a failure.
  if (in.bad()) throw EUsage(Tr("%1: cannot read %2", option, path));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > limit) throw EUsage(Tr("%1: %2 is larger than %3 bytes", option, path, limit));
  return text;
}

// The middle half of each cell of the chart's grid laid over the rectangle at.
std::vector<TPatchInput> ChartPatches(const formats::TChartReference& chart, const TPixelRect& at,
                                      const std::string& where) {
  // Whole division gives the narrowest cell: 103 pixels over 10 columns give 10, though some cells
  // are 11 wide. With at least 4 pixels a side, the quarter cut off below is never 0 and the
  // middle half is at least 2 pixels.
  const std::int64_t cellW = at.width / chart.columns, cellH = at.height / chart.rows;
  if (cellW < kMinChartCell || cellH < kMinChartCell)
    throw EUsage(Tr("%1: the chart's %2 rows and %3 columns leave cells smaller than %4 x %4 pixels in %5 x %6", where,
                    chart.rows, chart.columns, kMinChartCell, at.width, at.height));
  std::vector<TPatchInput> patches;
  for (const formats::TChartPatch& p : chart.patches) {
    // Multiplying before dividing spreads the remainder over the grid: at 103 pixels and 10
    // columns, column 3 runs from 30 to 41, column 4 starts at 41 and the last one ends at 103.
    // Neighbours share an edge, with no gap or overlap. The product is taken in 64 bits so that it
    // does not overflow an int.
    const std::int64_t left = at.left + static_cast<std::int64_t>(p.column) * at.width / chart.columns;
    const std::int64_t right = at.left + static_cast<std::int64_t>(p.column + 1) * at.width / chart.columns;
    const std::int64_t top = at.top + static_cast<std::int64_t>(p.row) * at.height / chart.rows;
    const std::int64_t bottom = at.top + static_cast<std::int64_t>(p.row + 1) * at.height / chart.rows;
    TPatchInput in;
    // A quarter is cut off at the left and top and half the size is kept: the cell from 30 to 41
    // gives left 32 and width 5. This keeps the borders between cells out of the measurement.
    in.patch.rect = {static_cast<int>(left + (right - left) / 4), static_cast<int>(top + (bottom - top) / 4),
                     static_cast<int>((right - left) / 2), static_cast<int>((bottom - top) / 2)};
    in.patch.kind = TPatchKind::Colour;
    in.patch.where = where + " " + p.id;
    in.name = p.id;
    in.reference = TVector3{p.value[0], p.value[1], p.value[2]};
    in.lab = chart.lab;
    patches.push_back(in);
  }
  return patches;
}

}  // namespace

// The sources are not merged: one --patch, --patches or --chart is enough to set aside the
// preset's patches and its chart together. Typed patches come first in the result, then those of
// the patch file, then the chart's cells.
TPatchInputs SettlePatches(const TOptions& options, const std::vector<std::string>& presetPatches,
                           const std::optional<std::string>& presetChart,
                           const std::optional<std::string>& presetChartAt, const std::string& presetWhere) {
  TPatchInputs inputs;
  const bool given = !options.patches.empty() || options.patchesFile || options.chart;
  // One try covers both sources, so that errors of the patch and chart parsers reach the caller as
  // EUsage, the only type it has to expect for bad patches.
  try {
    if (given) {
      for (const std::string& text : options.patches) {
        inputs.patches.push_back({ParsePatch(text, "--patch"), "", {}, true});
        inputs.typed.push_back(text);
      }
      if (options.patchesFile) {
        const std::string text = ReadSmallFile("--patches", *options.patchesFile, kMaxPatchFileBytes);
        const std::vector<TPatch> read = ParsePatchFile(text, *options.patchesFile);
        if (read.empty()) throw EUsage(Tr("--patches: %1 holds no patch", *options.patchesFile));
        for (const TPatch& p : read) {
          inputs.patches.push_back({p, "", {}, true});
          // A patch from a file is kept as text made from the parsed patch, so a saved preset
          // holds the patch itself and does not depend on the patch file.
          inputs.typed.push_back(PatchText(p));
        }
      }
      inputs.chart = options.chart;
      inputs.chartAt = options.chartAt;
    } else {
      for (const std::string& text : presetPatches) {
        inputs.patches.push_back({ParsePatch(text, presetWhere), "", {}, true});
        inputs.typed.push_back(text);
      }
      inputs.chart = presetChart;
      inputs.chartAt = presetChartAt;
    }
    if (inputs.chart) {
      const std::string where = given ? "--chart" : presetWhere;
      const std::string text = ReadSmallFile(where, *inputs.chart, formats::kMaxCgatsBytes);
      const formats::TChartReference chart = formats::ReadChartReference(text, *inputs.chart);
      TPixelRect at;
      try {
        // The patch parser wants a kind after the rectangle, so one is added and then thrown away:
        // "10,20,300,200" is parsed as "10,20,300,200=neutral". The inner catch words the error
        // for --chart-at, without the added kind.
        at = ParsePatch(inputs.chartAt.value_or("") + "=neutral", "--chart-at").rect;
      } catch (const EPatchError&) {
        throw EUsage(
            Tr("--chart-at takes X,Y,W,H: whole numbers, W and H from 1, not \"%1\"", inputs.chartAt.value_or("")));
      }
      // The cells are not added to typed: the chart and its place, kept in inputs, are enough to
      // lay them out again.
      for (TPatchInput& p : ChartPatches(chart, at, *inputs.chart)) inputs.patches.push_back(std::move(p));
    }
    // The check waits until every source is in, so that a typed patch overlapping a chart cell is
    // found too.
    std::vector<TPatch> patches;
    for (const TPatchInput& p : inputs.patches) patches.push_back(p.patch);
    CheckPatchSet(patches);
  } catch (const EPatchError& e) {
    throw EUsage(e.Text());
  } catch (const formats::ECgatsError& e) {
    throw EUsage(e.Text());
  }
  return inputs;
}

}  // namespace detint::cli
