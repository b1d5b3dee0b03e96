// Tests of the CGATS reader of chart references: the chart a file gives, and the line and reason
// of each malformed file.
#include "formats/chart/cgats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "messages.h"

namespace detint::formats {
namespace {

// Debian's argyll-ref package, read where it is installed and never copied in.
constexpr const char* kColorChecker = "/usr/share/color/argyll/ref/ColorChecker.cie";

// The one test that reads an installed file: without argyll-ref it fails at the first ASSERT
// instead of being skipped.
TEST(Cgats, ReadsTheColorCheckerReference) {
  std::ifstream in(kColorChecker, std::ios::binary);
  ASSERT_TRUE(in) << kColorChecker << " is missing: scripts/setup.sh installs argyll-ref";
  std::stringstream text;
  text << in.rdbuf();
  // The second argument names the chart in error messages; the text itself comes from the first,
  // so no file is opened here.
  const TChartReference chart = ReadChartReference(text.str(), "ColorChecker.cie");
  EXPECT_TRUE(chart.lab);
  EXPECT_EQ(chart.rows, 4);
  EXPECT_EQ(chart.columns, 6);
  // ASSERT rather than EXPECT, because back() and patches[18] below need a filled vector.
  ASSERT_EQ(chart.patches.size(), 24u);
  const TChartPatch& last = chart.patches.back();
  EXPECT_EQ(last.id, "D06");
  // Rows and columns count from zero: D is the fourth letter, so row 3, and 06 gives column 5.
  EXPECT_EQ(last.row, 3);
  EXPECT_EQ(last.column, 5);
  EXPECT_GT(last.value[0], 0);
  // With six patches to a row, index 18 is 3 * 6 + 0, the first patch of row D; value[0] is its L.
  EXPECT_LT(last.value[0], chart.patches[18].value[0]);  // the black patch darker than the white
}

const std::string kHead = "CGATS.17\nORIGINATOR \"a # in quotes\"  # a comment\n";

TEST(Cgats, ReadsXyzOverLinesAndInAnyFieldOrder) {
  const TChartReference chart = ReadChartReference(kHead +
                                                       "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nXYZ_Y XYZ_X\n"
                                                       "SAMPLE_ID XYZ_Z\nEND_DATA_FORMAT\nNUMBER_OF_SETS 2\n"
                                                       "BEGIN_DATA\n100 95.05 A01 108.9\n+20\n1e1 AB12 5\nEND_DATA\n",
                                                   "x.cie");
  EXPECT_FALSE(chart.lab);
  ASSERT_EQ(chart.patches.size(), 2u);
  // Values come out as X, Y, Z whatever the field order: the file gives Y = 100 before X = 95.05,
  // with the id between X and Z.
  EXPECT_EQ(chart.patches[0].value, (std::array<double, 3>{95.05, 100, 108.9}));
  EXPECT_EQ(chart.patches[1].value, (std::array<double, 3>{10, 20, 5}));
  // A set spread over lines carries the line of its first value, here the +20.
  EXPECT_EQ(chart.patches[1].line, 11);
  // Letters count as in a spreadsheet: A is 1 and B is 2, so AB is 1 * 26 + 2 = 28, stored as 27.
  EXPECT_EQ(chart.patches[1].row, 27);  // AB: the 28th row
  EXPECT_EQ(chart.patches[1].column, 11);
  // The size follows from the furthest row and column, not from the number of patches: two patches
  // make a chart of 28 by 12.
  EXPECT_EQ(chart.rows, 28);
  EXPECT_EQ(chart.columns, 12);
}

TEST(Cgats, MalformedFilesNameTheLine) {
  const std::string format = "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "c.cie:1: the first line does not name the file's kind (such as CGATS.17)"},
      {"no format", kHead + "NUMBER_OF_SETS 0\n", "c.cie:3: no BEGIN_DATA_FORMAT"},
      {"no data", kHead + format, "c.cie:6: no BEGIN_DATA"},
      {"field count", kHead + "NUMBER_OF_FIELDS 3\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n",
       "c.cie:6: NUMBER_OF_FIELDS is 3 but the data format names 4"},
      {"set count", kHead + format + "NUMBER_OF_SETS 2\nBEGIN_DATA\nA01 1 2 3\nEND_DATA\n",
       "c.cie:8: NUMBER_OF_SETS is 2 but the data hold 1"},
      {"short set", kHead + format + "BEGIN_DATA\nA01 1 2 3\nA02 1 2\nEND_DATA\n",
       "c.cie:10: the last set has 3 values of 4"},
      {"unended data", kHead + format + "BEGIN_DATA\nA01 1 2 3\n", "c.cie:8: the data have no END_DATA"},
      {"unended format", kHead + "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L\n",
       "c.cie:4: the data format has no END_DATA_FORMAT"},
      {"not a number", kHead + format + "BEGIN_DATA\nA01 1 2 3\nA02 1 x 3\nEND_DATA\n",
       "c.cie:9: the LAB_A of A02 is not a number: x"},
      {"infinite", kHead + format + "BEGIN_DATA\nA01 1 2 inf\nEND_DATA\n",
       "c.cie:8: the LAB_B of A01 is not a number: inf"},
      {"no values",
       kHead + "BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\nBEGIN_DATA\nA01 1 2 3\nEND_DATA\n",
       "c.cie:3: the data format has neither LAB_L, LAB_A, LAB_B nor XYZ_X, XYZ_Y, XYZ_Z fields"},
      {"no id", kHead + "BEGIN_DATA_FORMAT\nLAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2 3\nEND_DATA\n",
       "c.cie:3: the data format has no SAMPLE_ID field"},
      {"bad id", kHead + format + "BEGIN_DATA\n7 1 2 3\nEND_DATA\n",
       "c.cie:8: the sample id 7 is not a row's letters and a column's number (such as A01)"},
      {"twice", kHead + format + "BEGIN_DATA\nA01 1 2 3\nA01 1 2 3\nEND_DATA\n",
       "c.cie:9: the sample id A01 comes twice"},
      {"quote", kHead + "DESCRIPTOR \"unended\n", "c.cie:3: a quoted value has no closing quote"},
      {"count", kHead + "NUMBER_OF_SETS -1\n", "c.cie:3: NUMBER_OF_SETS is not a count: -1"},
      {"too many", kHead + "NUMBER_OF_SETS 1001\n", "c.cie:3: NUMBER_OF_SETS 1001 is more than 1000"},
      {"no patch", kHead + format + "BEGIN_DATA\nEND_DATA\n", "c.cie:4: the chart has no patch"},
      {"stray end", kHead + "END_DATA\n", "c.cie:3: END_DATA without its beginning"},
      {"binary", kHead + std::string(1, '\0'), "c.cie:1: the file is not text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW_MESSAGE(ReadChartReference(c.text, "c.cie"), c.message);
  }
}

}  // namespace
}  // namespace detint::formats
