// Tests of the field conversions: what each accepts, what it reads, and the exact error texts.
#include "fields/conversions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>

namespace detint {
namespace {

// Feeds texts to StrToInt and StrToFloat and compares the value or the whole error message, then
// checks IntToStr on a few numbers. Accepted and rejected texts have separate tests. Text that is
// not a number must raise EConvertError, while a readable number too large for a double raises
// EOverflow. Most StrToFloat calls are given their separator, which keeps them independent of the
// machine's locale; one test sets LC_ALL instead.
struct IntCase {
  const char* text;
  std::int32_t expected;
};

TEST(StrToInt, AcceptedTexts) {
  // Hexadecimal texts fill the 32 bits as they stand, so $FFFFFFFF is -1, and the sign is applied
  // afterwards: -$FFFFFFFF is 1 and -$80000000 wraps to itself. Leading zeros do not count towards
  // the size.
  const IntCase cases[] = {
      {"12", 12},
      {"   12", 12},
      {"+12", 12},
      {"-12", -12},
      {"0xC", 12},
      {"0Xc", 12},
      {"$c", 12},
      {"$C", 12},
      {"xC", 12},
      {"Xc", 12},
      {"-$C", -12},
      {"0012", 12},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"$000000007FFFFFFF", 2147483647},
      {"$80000000", -2147483647 - 1},
      {"-$80000000", -2147483647 - 1},
      {"0", 0},
      {"-0", 0},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToInt(c.text), c.expected);
  }
}

TEST(StrToInt, RejectedTextsNameTheWholeText) {
  // Plain spaces are allowed in front only; a trailing space, a tab or full-width characters are
  // refused. Decimals must fit int32, although $80000000 is accepted.
  const char* cases[] = {
      "",     " ",    "+",    "-",          "$",           "0x",         "x",    "12 ", "1 2", "12.0",
      "１２", "\t12", "　12", "2147483648", "-2147483649", "$100000000", "0x1G", "+-1", "abc", "12e1",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("''") + text + "'' は整数ではありません");
    }
  }
}

struct FloatCase {
  const char* text;
  double expected;
};

TEST(StrToFloat, AcceptedTextsWithPoint) {
  const TFormatSettings point{"."};
  // Unlike StrToInt, spaces may stand on both sides. An exponent without digits counts as 0, and a
  // number too small becomes 0 without an error. The range applies to the value, not the written
  // exponent: 0.00001e310 is 1e305.
  const FloatCase cases[] = {
      {" 2.5 ", 2.5},
      {"2.5e0", 2.5},
      {"+.25e1", 2.5},
      {"25E-1", 2.5},
      {".5", 0.5},
      {"5.", 5.0},
      {".", 0.0},
      {"1e", 1.0},
      {"1e+", 1.0},
      {"-2.02334", -2.02334},
      {"61.3", 61.3},
      {"1e-400", 0.0},
      {"4.9e-324", 4.9e-324},
      {"1e308", 1e308},
      {"1.7976931348623157e308", DBL_MAX},
      {"0.00001e310", 1e305},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToFloat(c.text, point), c.expected);
  }
}

TEST(StrToFloat, RejectedTextsNameTheWholeText) {
  const TFormatSettings point{"."};
  // 1e4999 and 1e5000 exceed even the extended range, so they are conversion errors and not
  // overflows.
  const char* cases[] = {
      "",    " ",  "+",      "2.5x",   "inf",  "nan", "1,000.5", "0x10",
      "2,5", "e5", "1e5000", "1e4999", "１.5", "\t1", "1..2",    "--1",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    try {
      StrToFloat(text, point);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + text + "' は浮動小数点数ではありません");
    }
  }
}

TEST(StrToFloat, BeyondTheDoubleRangeIsAnOverflowNotAConversionError) {
  const TFormatSettings point{"."};
  EXPECT_THROW(StrToFloat("1e309", point), EOverflow);
  EXPECT_THROW(StrToFloat("-1.8e308", point), EOverflow);
  EXPECT_THROW(StrToFloat("1e4000", point), EOverflow);  // within the extended range
  EXPECT_THROW(StrToFloat("0.0000000001e499", point), EOverflow);
}

// A comma locale reads its own separator and the point beside it, one separator per number; a
// point locale still refuses the comma.
TEST(StrToFloat, ReadsTheRegionalSeparatorAndThePoint) {
  const TFormatSettings comma{","};
  EXPECT_EQ(StrToFloat("2,5", comma), 2.5);
  EXPECT_EQ(StrToFloat(",25e1", comma), 2.5);
  EXPECT_EQ(StrToFloat("2.02334", comma), 2.02334);
  EXPECT_EQ(StrToFloat(" .25e1 ", comma), 2.5);
  // Each text holds two separators, alike or mixed; neither is taken as a thousands mark.
  for (const char* text : {"1.000,5", "1,000.5", "2,.5", "2.,5", "1.2.3"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(StrToFloat(text, comma), EConvertError);
  }
  EXPECT_THROW(StrToFloat("2,5", TFormatSettings{"."}), EConvertError);
}

TEST(StrToFloat, ReadsTheSeparatorOfTheUserLocale) {
  // The C locale is always present; its separator is the point.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(UserFormatSettings().DecimalSeparator, ".");
  EXPECT_EQ(StrToFloat("2.5"), 2.5);
  // Keeps the setting from reaching later tests in this process.
  unsetenv("LC_ALL");
}

TEST(IntToStr, PlainDecimal) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-12), "-12");
  EXPECT_EQ(IntToStr(145), "145");
  // This value has no positive counterpart in int64, so negating it before conversion would
  // overflow.
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}

}  // namespace
}  // namespace detint
