// Tests of the 16-bit table kept for the next removal from the same estimate.
#include "removal/table_cache.h"

#include <gtest/gtest.h>

namespace detint::removal {
namespace {

TSampleTable16 Marked(std::uint16_t mark) {
  TSampleTable16 table;
  table.map[0][0] = mark;
  return table;
}

// A table is kept only for exactly what it was made from: the removal, the points, the model and
// every display value bit for bit (0.0 and -0.0 are two displays).
TEST(TableCache, KeepsATableForItsOwnEstimateOnly) {
  const TPoints points{60000, 50000, 40000, 2000, 3000, 4000};
  TDisplayParams display{2.2, 2.2, 2.2, 100, 100, 100, {}};
  TDisplayParams negativeZero = display;
  negativeZero.gammaR = 2.2;
  negativeZero.maxB = 100;
  TDisplayParams other = display;
  other.maxB = -0.0;
  TDisplayParams zero = display;
  zero.maxB = 0.0;

  TTableCache16 cache;
  int builds = 0;
  const auto get = [&](const TTableKey& key, std::uint16_t mark) {
    return cache.Get(key, [&] {
      ++builds;
      return Marked(mark);
    });
  };
  const TTableKey additive(TRemovalKind::Additive, points, tmMeasuredGamma, display);
  EXPECT_EQ(get(additive, 1)->map[0][0], 1);
  EXPECT_EQ(get(TTableKey(TRemovalKind::Additive, points, tmMeasuredGamma, negativeZero), 2)->map[0][0], 1);
  EXPECT_EQ(builds, 1);

  const struct {
    const char* name;
    TTableKey key;
  } others[] = {
      {"multiplicative", TTableKey(TRemovalKind::Multiplicative, points, tmMeasuredGamma, display)},
      {"another point",
       TTableKey(TRemovalKind::Additive, {60000, 50000, 40000, 2000, 3000, 4001}, tmMeasuredGamma, display)},
      {"sRGB", TTableKey(TRemovalKind::Additive, points, tmSRGB, display)},
      {"minus zero", TTableKey(TRemovalKind::Additive, points, tmMeasuredGamma, other)},
      {"plus zero", TTableKey(TRemovalKind::Additive, points, tmMeasuredGamma, zero)},
  };
  std::uint16_t mark = 10;
  for (const auto& c : others) {
    SCOPED_TRACE(c.name);
    const int before = builds;
    EXPECT_EQ(get(c.key, mark)->map[0][0], mark);
    EXPECT_EQ(builds, before + 1);
    ++mark;
  }
}

// The table given out stays whole after the cache has moved on to another estimate.
TEST(TableCache, ATableGivenOutOutlivesItsPlace) {
  TTableCache16 cache;
  const TDisplayParams display{};
  const auto first = cache.Get(TTableKey(TRemovalKind::Additive, {}, tmSRGB, display), [] { return Marked(7); });
  cache.Get(TTableKey(TRemovalKind::Multiplicative, {}, tmSRGB, display), [] { return Marked(8); });
  EXPECT_EQ(first->map[0][0], 7);
  EXPECT_EQ(first->map[0].size(), std::size_t{TSampleTable16::kSamples});
}

}  // namespace
}  // namespace detint::removal
