// Extended-precision arithmetic that raises detint's floating-point errors instead of making inf or NaN.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

#include "colour/errors.h"

namespace detint {

// Intermediate results are carried in this type. The results depend on its 64-bit significand.
using Ext = long double;
static_assert(std::numeric_limits<Ext>::digits == 64, "long double must have a 64-bit significand");
static_assert(std::numeric_limits<Ext>::max_exponent == 16384, "long double must have a 15-bit exponent");

namespace checked_detail {

// Magnitudes below this bound can be multiplied or divided (by a divisor above its inverse)
// without leaving the extended range, so the exact check is skipped for them.
constexpr Ext kSafe = 0x1p8000L;
constexpr Ext kTiny = 0x1p-8000L;

// The product or quotient of a and b overflows when the product or quotient of their significands,
// rounded, carries the exponent beyond the extended range. Significands are in [0.5, 1), so
// this intermediate cannot overflow, and it is rounded exactly as the full result would be.
inline bool ProductOverflows(Ext a, Ext b) {
  int ea = 0, eb = 0, ep = 0;
  const Ext ma = std::frexp(a, &ea);
  const Ext mb = std::frexp(b, &eb);
  std::frexp(ma * mb, &ep);
  return static_cast<long>(ea) + eb + ep > std::numeric_limits<Ext>::max_exponent;
}

inline bool QuotientOverflows(Ext a, Ext b) {
  int ea = 0, eb = 0, eq = 0;
  const Ext ma = std::frexp(a, &ea);
  const Ext mb = std::frexp(b, &eb);
  std::frexp(ma / mb, &eq);
  return static_cast<long>(ea) - eb + eq > std::numeric_limits<Ext>::max_exponent;
}

}  // namespace checked_detail

// a + b; EOverflow beyond the extended range.
inline Ext Add(Ext a, Ext b) {
  using namespace checked_detail;
  if (std::fabs(a) >= kSafe || std::fabs(b) >= kSafe) {
    // Halving is exact at these magnitudes, and the halved sum rounds as the sum itself would.
    const Ext half = a * 0.5L + b * 0.5L;
    if (std::fabs(half) > std::numeric_limits<Ext>::max() * 0.5L) throw EOverflow();
  }
  return a + b;
}

inline Ext Sub(Ext a, Ext b) { return Add(a, -b); }

// a × b; EOverflow beyond the extended range. Underflow is silent.
inline Ext Mul(Ext a, Ext b) {
  using namespace checked_detail;
  if ((std::fabs(a) >= kSafe || std::fabs(b) >= kSafe) && a != 0 && b != 0 && ProductOverflows(a, b)) {
    throw EOverflow();
  }
  return a * b;
}

// a ÷ b; 0 ÷ 0 is EInvalidOp, any other value ÷ 0 is EZeroDivide, EOverflow beyond the extended
// range. Underflow is silent.
inline Ext Div(Ext a, Ext b) {
  using namespace checked_detail;
  if (b == 0) {
    if (a == 0) throw EInvalidOp();
    throw EZeroDivide();
  }
  if ((std::fabs(a) >= kSafe || std::fabs(b) <= kTiny) && a != 0 && QuotientOverflows(a, b)) {
    throw EOverflow();
  }
  return a / b;
}

// 2 to the power y; EOverflow beyond the extended range. A very negative y underflows to 0.
inline Ext Exp2(Ext y) {
  if (y >= static_cast<Ext>(std::numeric_limits<Ext>::max_exponent)) throw EOverflow();
  return std::exp2(y);
}

// Stores an extended value as a double, rounding to nearest; EOverflow when it lies beyond the
// double range. A value from DBL_MAX up to half a unit above it still rounds down to DBL_MAX;
// the midpoint itself rounds to even, which is away from DBL_MAX.
inline double ToDouble(Ext x) {
  constexpr Ext kLimit = static_cast<Ext>(DBL_MAX) + 0x1p970L;
  if (std::fabs(x) >= kLimit) throw EOverflow();
  return static_cast<double>(x);
}

}  // namespace detint
