// Tests of the checked extended arithmetic: the exact edges of each fault.
#include "colour/checked.h"

#include <gtest/gtest.h>

#include <functional>

#include "colour_checks.h"
#include "pixels.h"

namespace detint {
namespace {

using test::FaultOf;

// Pins down where the checked operations stop returning a value and raise a fault, using operands
// on both sides of each limit. Every case wraps its operation in a lambda, so that it runs inside
// FaultOf and not while the table is built. Results too large are faults, while results too small
// quietly become zero or a denormal.
constexpr Ext kMax = std::numeric_limits<Ext>::max();

struct Case {
  const char* name;
  std::function<Ext()> op;
  TFault fault;
  Ext expected;  // when fault is None
};

TEST(Checked, FaultsArisePreciselyAtTheRangeEdges) {
  const Case cases[] = {
      {"mul at the top of the range", [] { return Mul(0x1p8192L, 0x1.fffffffffffffffep8191L); }, TFault::None,
       0x1.fffffffffffffffep16383L},
      {"mul just past the top", [] { return Mul(0x1p8192L, 0x1p8192L); }, TFault::Overflow, 0},
      {"mul rounding up past the top", [] { return Mul(kMax, 1 + 0x1p-63L); }, TFault::Overflow, 0},
      {"mul of negatives", [] { return Mul(-kMax, -2); }, TFault::Overflow, 0},
      {"mul underflows silently", [] { return Mul(0x1p-9000L, 0x1p-9000L); }, TFault::None, 0},
      {"mul by zero", [] { return Mul(kMax, 0); }, TFault::None, 0},
      {"div non-zero by zero", [] { return Div(-3, 0); }, TFault::ZeroDivide, 0},
      {"div zero by zero", [] { return Div(0, 0); }, TFault::InvalidOp, 0},
      {"div past the top", [] { return Div(kMax, 0.5L); }, TFault::Overflow, 0},
      {"div by a tiny value", [] { return Div(0x1p400L, 0x1p-16000L); }, TFault::Overflow, 0},
      {"div by a tiny value in range", [] { return Div(1, 0x1p-16000L); }, TFault::None, 0x1p16000L},
      {"add past the top", [] { return Add(kMax, kMax); }, TFault::Overflow, 0},
      {"add rounding down to the top", [] { return Add(kMax, 1); }, TFault::None, kMax},
      {"sub past the bottom", [] { return Sub(-kMax, kMax); }, TFault::Overflow, 0},
      {"sub of equals", [] { return Sub(kMax, kMax); }, TFault::None, 0},
      {"exp2 below the top", [] { return Exp2(16383); }, TFault::None, 0x1p16383L},
      {"exp2 at the top", [] { return Exp2(16384); }, TFault::Overflow, 0},
      {"exp2 underflows silently", [] { return Exp2(-20000); }, TFault::None, 0},
      {"double max stays", [] { return Ext{ToDouble(DBL_MAX)}; }, TFault::None, DBL_MAX},
      {"below the midpoint rounds to double max", [] { return Ext{ToDouble(DBL_MAX + 0x1.fp969L)}; }, TFault::None,
       DBL_MAX},
      {"the midpoint rounds away", [] { return Ext{ToDouble(DBL_MAX + 0x1p970L)}; }, TFault::Overflow, 0},
      {"negative beyond the double range", [] { return Ext{ToDouble(-0x1p1024L)}; }, TFault::Overflow, 0},
      {"denormal result is silent", [] { return Ext{ToDouble(0x1p-1070L)}; }, TFault::None, 0x1p-1070L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ext result = 0;
    EXPECT_EQ(FaultOf([&] { result = c.op(); }), c.fault);
    // A faulting operation throws before result is assigned, so there is no value to compare;
    // otherwise the match must be exact, without tolerance.
    if (c.fault == TFault::None) {
      EXPECT_EQ(result, c.expected);
    }
  }
}

}  // namespace
}  // namespace detint
