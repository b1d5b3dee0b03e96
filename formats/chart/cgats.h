// The reference values of a colour chart, read from a CGATS text file (as ArgyllCMS writes them):
// each patch's place in the chart's grid, from its sample id, and its CIE Lab or XYZ.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"

namespace detint::formats {

// A CGATS file that does not hold a chart's reference; the message names the file and the line.
class ECgatsError : public Exception {
 public:
  using Exception::Exception;
};

// The most bytes and the most sets a reference file may hold.
constexpr std::size_t kMaxCgatsBytes = 1 << 20;
constexpr std::size_t kMaxChartPatches = 1000;

// The first table of a CGATS file: its field names and its sets of values as texts.
struct TCgatsTable {
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> sets;
  std::vector<int> lines;  // the line each set starts on, from 1
  int formatLine = 0;      // the line of BEGIN_DATA_FORMAT
};

// Reads the text of a CGATS file: a first line naming its kind, keyword lines ("#" starts a
// comment, values may be quoted), NUMBER_OF_FIELDS with the fields between BEGIN_DATA_FORMAT and
// END_DATA_FORMAT, NUMBER_OF_SETS with the sets between BEGIN_DATA and END_DATA, each as many
// values as there are fields, on one line or more. name stands for the file in the messages.
TCgatsTable ParseCgats(std::string_view text, const std::string& name);

struct TChartPatch {
  std::string id;                 // "A01"
  int row = 0;                    // from 0: the id's letters, A the first row, Z the 26th, AA the 27th
  int column = 0;                 // from 0: the id's number less 1
  std::array<double, 3> value{};  // L*, a*, b* or X, Y, Z (Y 100 for the white)
  int line = 0;
};

struct TChartReference {
  bool lab = true;  // values are Lab (D50, as ICC's connection space); XYZ otherwise
  int rows = 0, columns = 0;
  std::vector<TChartPatch> patches;  // in the file's order
};

// The chart of a table: a SAMPLE_ID (or SAMPLE_NAME) field of ids such as "A01" (letters for the
// row, digits for the column), and LAB_L, LAB_A, LAB_B or else XYZ_X, XYZ_Y, XYZ_Z fields of
// numbers. Every id once.
TChartReference ChartReference(const TCgatsTable& table, const std::string& name);

// ParseCgats then ChartReference.
TChartReference ReadChartReference(std::string_view text, const std::string& name);

}  // namespace detint::formats
