// Tests of the flat fields' arithmetic: the frames' median, their smoothing up to the borders, and
// the removal of one pixel.
#include "colour/flat_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace detint {
namespace {

TFrameLight Frame(int width, int height, const std::function<double(int, int, int)>& share) {
  TFrameLight f{width, height, {}};
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      for (int c = 0; c < 3; ++c) f.shares.push_back(ShareSample(share(i, j, c)));
  return f;
}

// A smooth light, up to a parabola in each direction, comes through the smoothing as it was, up to
// the last pixel of each border: the fit that replaces the cut kernel there leans neither way.
TEST(FlatField, SmoothingKeepsAParabolaUpToTheBorders) {
  struct Case {
    const char* name;
    int width, height;
    double sigma;
    std::function<double(int, int, int)> share;
  };
  const Case cases[] = {
      {"constant", 40, 30, 4, [](int, int, int c) { return 0.2 + 0.1 * c; }},
      {"slope across", 40, 30, 4, [](int i, int, int) { return 0.1 + 0.015 * i; }},
      {"slope down, one channel each way", 40, 30, 4,
       [](int i, int j, int c) { return c == 1 ? 0.9 - 0.02 * j : 0.3 + 0.01 * i - 0.004 * j; }},
      {"vignette", 60, 45, 6,
       [](int i, int j, int) { return 0.8 - 0.0002 * ((i - 30) * (i - 30) + (j - 22) * (j - 22)); }},
      {"narrower than the kernel", 7, 5, 4, [](int i, int j, int) { return 0.5 + 0.01 * i * j / 4 - 0.02 * j; }},
      {"one column", 1, 20, 3, [](int, int j, int) { return 0.3 + 0.01 * j; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFrameLight f = Frame(c.width, c.height, c.share);
    const TFrameLight before = f;
    SmoothFrame(f, c.sigma, 3);
    for (std::size_t s = 0; s < f.shares.size(); ++s) {
      ASSERT_NEAR(f.shares[s], before.shares[s], 2) << "sample " << s;
    }
  }
}

// Noise is smoothed away inside and at the borders alike, and no sample leaves the share range.
TEST(FlatField, SmoothingTakesNoiseAwayEverywhere) {
  unsigned state = 12345;
  const auto noise = [&](int, int, int) {
    state = state * 1103515245u + 12345u;
    return 0.5 + 0.02 * (static_cast<double>((state >> 16) & 0x7fff) / 0x7fff - 0.5);  // +-1 %
  };
  TFrameLight f = Frame(64, 48, noise);
  SmoothFrame(f, 8, 2);
  for (std::uint16_t s : f.shares) ASSERT_NEAR(s / double(kShareTop), 0.5, 0.0025);
}

TEST(FlatField, NoSmoothingLeavesTheFrame) {
  TFrameLight f = Frame(5, 4, [](int i, int j, int c) { return (i * 7 + j * 3 + c) % 11 / 10.0; });
  const TFrameLight before = f;
  SmoothFrame(f, 0, 1);
  EXPECT_EQ(f.shares, before.shares);
}

// A grid gives back every grid pixel exactly and a light that changes linearly between them, the
// last row and column included whatever the step; of step 1 it is the frame.
TEST(FlatField, AGridReadsTheFrameAtEveryPixel) {
  const auto plane = [](int i, int j, int c) { return 0.1 + 0.004 * i + 0.003 * j + 0.1 * c; };
  const TFrameLight frame = Frame(23, 14, plane);
  for (int step : {1, 4, 5, 30}) {
    SCOPED_TRACE(step);
    const TFrameGrid grid(frame, step);
    EXPECT_EQ(grid.Width(), 23);
    EXPECT_EQ(grid.Height(), 14);
    for (int j = 0; j < 14; ++j) {
      for (int i = 0; i < 23; ++i) {
        long double share[3];
        grid.At(i, j, share);
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(static_cast<double>(share[c]), plane(i, j, c), 1.0 / kShareTop);
        if (step == 1) {
          for (int c = 0; c < 3; ++c) ASSERT_EQ(share[c] * kShareTop, frame.shares[(j * 23 + i) * 3 + c]);
        }
      }
    }
  }
  EXPECT_EQ(FrameGridStep(0), 1);
  EXPECT_EQ(FrameGridStep(12), 4);
}

TEST(FlatField, FramesCombineByTheirMedian) {
  const auto of = [](std::vector<std::uint16_t> samples) { return TFrameLight{1, 1, std::move(samples)}; };
  struct Case {
    const char* name;
    std::vector<TFrameLight> frames;
    std::vector<std::uint16_t> expected;
  };
  const Case cases[] = {
      {"one", {of({1, 2, 3})}, {1, 2, 3}},
      // A speck of dust on one frame of three is gone.
      {"three", {of({100, 9, 500}), of({102, 65535, 480}), of({0, 11, 490})}, {100, 11, 490}},
      // The middle two's mean, a half going to the even one.
      {"four", {of({10, 1, 7}), of({12, 2, 8}), of({11, 4, 9}), of({14, 3, 10})}, {12, 2, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MedianFrame(c.frames).shares, c.expected);
  }
}

TEST(FlatField, APixelIsCorrectedOnlyWhereTheFramesLeaveARange) {
  struct Case {
    const char* name;
    long double lum, white, black;
    bool corrected;
    long double source;
  };
  const Case cases[] = {
      {"the black point", 0.1L, 0.8L, 0.1L, true, 0},
      {"the white point", 0.8L, 0.8L, 0.1L, true, 1},
      {"between", 0.45L, 0.8L, 0.1L, true, 0.5L},
      {"below black is no light", 0.05L, 0.8L, 0.1L, true, 0},
      {"above white is more than full", 0.9L, 0.5L, 0.0L, true, 1.8L},
      {"white at black", 0.3L, 0.2L, 0.2L, false, 0},
      {"white below black", 0.3L, 0.1L, 0.2L, false, 0},
      {"within the margin", 0.3L, 0.2L + kFlatMargin, 0.2L, false, 0},
      {"just past the margin", 0.2L, 0.2L + 2 * kFlatMargin, 0.2L, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long double source = -7;
    EXPECT_EQ(FlatSource(c.lum, c.white, c.black, source), c.corrected);
    if (c.corrected)
      EXPECT_NEAR(static_cast<double>(source), static_cast<double>(c.source), 1e-15);
    else
      EXPECT_EQ(source, -7);  // untouched
  }
}

}  // namespace
}  // namespace detint
