// Tests of robust detection: the robust mean of a rectangle, the choice of the areas, the points
// they give and the pictures it refuses.
#include "removal/robust_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "removal/correction.h"
#include "removal/robust_mean.h"
#include "removal/scale.h"

namespace detint::removal {
namespace {

// An RGB picture of 8 or 16 bits filled by colour(i, j), on the picture's scale.
template <typename Colour>
formats::TPicture Painted(int width, int height, int depth, Colour colour) {
  std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * height * 3);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const std::array<int, 3> c = colour(i, j);
      for (int k = 0; k < 3; ++k) samples[(static_cast<std::size_t>(j) * width + i) * 3 + k] = std::uint16_t(c[k]);
    }
  }
  if (depth == 16) return formats::TSampleRaster::FromSamples16(width, height, 3, std::move(samples));
  return formats::TSampleRaster::FromSamples(width, height, 3,
                                             std::vector<std::uint8_t>(samples.begin(), samples.end()));
}

bool Inside(const TPixelRect& r, const TPixelRect& outer) {
  return r.left >= outer.left && r.top >= outer.top && r.left + r.width <= outer.left + outer.width &&
         r.top + r.height <= outer.top + outer.height;
}

TEST(RobustMean, LeavesOutClippedAndOutlyingPixels) {
  // A 10 x 10 card of (200, 150, 100) with noise of +-1 from a fixed pattern, and what is put on it.
  struct Case {
    const char* name;
    std::vector<std::array<int, 5>> put;  // i, j, r, g, b
    double leftOut;
  };
  const Case cases[] = {
      {"clean card", {}, 0},
      {"a hot pixel and a speck of dust", {{3, 3, 255, 255, 255}, {6, 2, 40, 30, 20}}, 0.02},
      {"an outlier in one channel only", {{1, 8, 200, 150, 160}}, 0.01},
      {"a clipped pixel in range elsewhere", {{5, 5, 200, 0, 100}}, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const formats::TPicture picture = Painted(12, 12, 8, [&](int i, int j) {
      for (const auto& p : c.put) {
        if (p[0] == i && p[1] == j) return std::array<int, 3>{p[2], p[3], p[4]};
      }
      const int d = (i + j) % 3 - 1;
      return std::array<int, 3>{200 + d, 150 - d, 100 + d};
    });
    const TRobustMean m = RobustMean(picture, {1, 1, 10, 10});
    EXPECT_NEAR(m.leftOut, c.leftOut, 1e-12);
    EXPECT_EQ(m.kept, static_cast<std::uint64_t>(100 - 100 * c.leftOut + 0.5));
    EXPECT_NEAR(static_cast<double>(m.mean[0]), 200, 0.05);
    EXPECT_NEAR(static_cast<double>(m.mean[1]), 150, 0.05);
    EXPECT_NEAR(static_cast<double>(m.mean[2]), 100, 0.05);
  }
}

TEST(RobustMean, OnSixteenBitSamplesAndAllClipped) {
  const formats::TPicture deep = Painted(4, 4, 16, [](int i, int) {
    return std::array<int, 3>{1000 + i, 30000, 65000};
  });
  const TRobustMean m = RobustMean(deep, {0, 0, 4, 4});
  EXPECT_EQ(m.kept, 16u);
  EXPECT_DOUBLE_EQ(static_cast<double>(m.mean[0]), 1001.5);  // not rounded
  EXPECT_DOUBLE_EQ(static_cast<double>(m.mean[2]), 65000);

  const formats::TPicture clipped = Painted(4, 4, 8, [](int, int) { return std::array<int, 3>{255, 128, 128}; });
  const TRobustMean none = RobustMean(clipped, {0, 0, 4, 4});
  EXPECT_EQ(none.kept, 0u);
  EXPECT_EQ(none.leftOut, 1);
}

TEST(PatchMean, SetsAsideAChannelClippedAcrossThePatch) {
  // The card of LeavesOutClippedAndOutlyingPixels, with some pixels' channels changed by put, in
  // levels of 8 bits (times 257 at 16 bits).
  struct Case {
    const char* name;
    std::array<int, 3> (*put)(int i, int j, std::array<int, 3> card);
    std::array<bool, 3> clipped;
    double leftOut;
    std::array<double, 3> mean = {200, 150, 100};  // of the channels not clipped across
  };
  const Case cases[] = {
      {"red at 0 over half the patch, 1 elsewhere",
       [](int i, int j, std::array<int, 3> c) {
         return std::array<int, 3>{(i + j) % 2, c[1], c[2]};
       },
       {true, false, false},
       0},
      {"red at 0 over half the patch and a speck of dust",
       [](int i, int j, std::array<int, 3> c) {
         return i == 6 && j == 2 ? std::array<int, 3>{40, 30, 20} : std::array<int, 3>{(i + j) % 2, c[1], c[2]};
       },
       {true, false, false},
       0.01},
      {"ten pixels at 0 in red are left out, not set aside",
       [](int, int j, std::array<int, 3> c) {
         return std::array<int, 3>{j == 4 ? 0 : c[0], c[1], c[2]};
       },
       {false, false, false},
       0.1},
      {"eleven pixels at 0 in red set it aside",
       [](int i, int j, std::array<int, 3> c) {
         return std::array<int, 3>{j == 4 || (i == 1 && j == 5) ? 0 : c[0], c[1], c[2]};
       },
       {true, false, false},
       0},
      {"blue at full scale across the patch",
       [](int, int, std::array<int, 3> c) {
         return std::array<int, 3>{c[0], c[1], 255};
       },
       {false, false, true},
       0},
      {"a dark card whose noise the clip cuts leaves out no pixel",
       [](int i, int j, std::array<int, 3> c) {
         return std::array<int, 3>{j == 4 && i < 10 ? 0 : 2, j == 6 && i < 10 ? 0 : 2, c[2]};
       },
       {false, false, false},
       0,
       {2, 2, 100}},
      {"every channel clipped, at both ends",
       [](int i, int, std::array<int, 3>) {
         return std::array<int, 3>{255, 0, i % 2 ? 255 : 0};
       },
       {true, true, true},
       0},
  };
  for (const int depth : {8, 16}) {
    const int scale = depth == 16 ? 257 : 1;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(depth) + " bits");
      const formats::TPicture picture = Painted(12, 12, depth, [&](int i, int j) {
        const int d = (i + j) % 3 - 1;
        std::array<int, 3> v = c.put(i, j, {200 + d, 150 - d, 100 + d});
        for (int& x : v) x *= scale;
        return v;
      });
      const TPatchMean m = PatchMean(picture, {1, 1, 10, 10});
      EXPECT_EQ(m.clipped, c.clipped);
      EXPECT_NEAR(m.leftOut, c.leftOut, 1e-12);
      EXPECT_EQ(m.kept, static_cast<std::uint64_t>(100 - 100 * c.leftOut + 0.5));
      for (int ch = 0; ch < 3; ++ch) {
        if (!c.clipped[ch]) {
          EXPECT_NEAR(static_cast<double>(m.mean[ch]), c.mean[ch] * scale, 0.05 * scale) << ch;
        }
      }
    }
  }
  // Where nothing is clipped, the patch's mean is the robust mean.
  const formats::TPicture card = Painted(12, 12, 8, [](int i, int j) {
    return i == 3 && j == 3 ? std::array<int, 3>{20, 250, 90} : std::array<int, 3>{200 + i % 2, 150, 100 - j % 3};
  });
  const TPatchMean patch = PatchMean(card, {1, 1, 10, 10});
  const TRobustMean robust = RobustMean(card, {1, 1, 10, 10});
  EXPECT_EQ(patch.mean, robust.mean);
  EXPECT_EQ(patch.kept, robust.kept);
  EXPECT_EQ(patch.leftOut, robust.leftOut);
}

TEST(RobustGrid, ScalesWithTheShortSide) {
  struct Case {
    int width, height, cell;
  };
  const Case cases[] = {{8, 8, 2}, {640, 400, 2}, {3000, 2000, 10}, {2000, 3000, 10}, {6000, 4000, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const TRobustGrid grid = RobustGrid(c.width, c.height);
    EXPECT_EQ(grid.cell, c.cell);
    EXPECT_EQ(grid.area, 4 * c.cell);
  }
}

// A scene of noise with a white and a black card, and what fools a per-channel extreme: a hot
// pixel, a dead one, a saturated red patch lighter in red than the card, and clipped highlights.
TEST(RobustPoints, FindsTheCardsOfANoisyScene) {
  const TPixelRect whiteCard{150, 40, 40, 30}, blackCard{30, 120, 36, 36};
  for (const int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    const int scale = depth == 16 ? 257 : 1;
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0, 2.0);
    const formats::TPicture picture = Painted(320, 200, depth, [&](int i, int j) {
      std::array<double, 3> c{90.0 + (i % 50), 110.0 - (j % 40), 70.0 + ((i + j) % 30)};
      if (Inside({i, j, 1, 1}, whiteCard)) c = {230, 220, 190};
      if (Inside({i, j, 1, 1}, blackCard)) c = {40, 35, 60};
      if (Inside({i, j, 1, 1}, {250, 150, 30, 30})) c = {250, 30, 30};   // saturated red
      if (Inside({i, j, 1, 1}, {280, 10, 20, 20})) c = {255, 255, 255};  // blown highlight
      if (i == 160 && j == 50) c = {255, 255, 255};                      // hot pixel on the card
      if (i == 40 && j == 130) c = {0, 0, 0};                            // dead pixel on the card
      std::array<int, 3> out{};
      for (int k = 0; k < 3; ++k) {
        const double v = (c[k] == 255 || c[k] == 0 ? c[k] : c[k] + noise(random)) * scale;
        out[k] = static_cast<int>(std::clamp(v, 0.0, 255.0 * scale) + 0.5);
      }
      return out;
    });
    const TRobustPoints p = RobustPoints(picture);
    EXPECT_TRUE(Inside(p.whiteArea, whiteCard));
    EXPECT_TRUE(Inside(p.blackArea, blackCard));
    EXPECT_EQ(p.whiteArea.width, 8);
    EXPECT_FALSE(p.clipped);
    // The lightest of some hundred areas of noise is a little lighter than the card: its mean's
    // deviation of 0.25 levels, some three times over.
    const std::array<double, 3> white{230, 220, 190}, black{40, 35, 60};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(static_cast<double>(p.white[k]) / scale, white[k], 1.0);
      EXPECT_NEAR(static_cast<double>(p.black[k]) / scale, black[k], 1.0);
    }
    const TPoints fine = FinePoints(p);
    EXPECT_NEAR(fine.BR, static_cast<double>(p.white[0]) * (depth == 16 ? 1 : 257), 0.5);
    const TPoints rounded = RoundedPoints(p);
    EXPECT_NEAR(rounded.DB, 60 * scale, 1.5 * scale);
  }
}

TEST(RobustPoints, GreyPictureCountsForAllThree) {
  std::vector<std::uint8_t> samples(64 * 64);
  for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<std::uint8_t>(20 + (k % 64) * 3);
  const formats::TPicture grey = formats::TSampleRaster::FromSamples(64, 64, 1, samples);
  const TRobustPoints p = RobustPoints(grey);
  EXPECT_EQ(p.white[0], p.white[1]);
  EXPECT_EQ(p.white[0], p.white[2]);
  EXPECT_EQ(p.whiteArea.left, 56);  // the lightest columns, at the right
  EXPECT_EQ(p.blackArea.left, 0);
  EXPECT_NEAR(static_cast<double>(p.white[0]), 20 + 59.5 * 3, 1e-9);
}

TEST(RobustPoints, PicturesItCannotTakeAndItsFallbacks) {
  const auto flat = [](int r, int g, int b) { return [=](int, int) { return std::array<int, 3>{r, g, b}; }; };
  struct Refused {
    const char* name;
    formats::TPicture picture;
    const char* message;
  };
  const Refused refused[] = {
      {"1 x 1", Painted(1, 1, 8, flat(100, 100, 100)),
       "the picture is 1 x 1 pixels, smaller than the 8 x 8 area robust detection averages"},
      {"narrower than the area", Painted(7, 300, 8, flat(100, 100, 100)),
       "the picture is 7 x 300 pixels, smaller than the 8 x 8 area robust detection averages"},
      {"every pixel clipped", Painted(40, 40, 8, flat(255, 128, 0)),
       "no 8 x 8 area of the picture has half its pixels unclipped (0 or full scale in a channel)"},
      {"clipped in every other column",
       Painted(40, 40, 8,
               [](int i, int) {
                 return std::array<int, 3>{i % 2 ? 255 : 200, 128, 128};
               }),
       nullptr},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    if (c.message == nullptr) {
      // Half the pixels unclipped everywhere: the areas are chosen among those, marked clipped,
      // and their means leave the clipped pixels out.
      const TRobustPoints p = RobustPoints(c.picture);
      EXPECT_TRUE(p.clipped);
      EXPECT_EQ(p.white[0], 200);
      EXPECT_EQ(p.whiteLeftOut, 0.5);
      continue;
    }
    try {
      RobustPoints(c.picture);
      ADD_FAILURE() << "accepted";
    } catch (const ERobustDetection& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // A flat picture gives both points its colour, as the extremes do, both areas at the top left.
  const TRobustPoints p = RobustPoints(Painted(30, 20, 8, flat(120, 130, 140)));
  EXPECT_EQ(RoundedPoints(p), (TPoints{120, 130, 140, 120, 130, 140}));
  EXPECT_EQ(p.whiteArea, (TPixelRect{0, 0, 8, 8}));
  EXPECT_EQ(p.blackArea, p.whiteArea);
}

// A BMP picture's rows, in its own storage order, give what its colours give as samples: an
// asymmetric scene (a light square near the top left, a dark one near the bottom right).
TEST(RobustPoints, BmpPicturesReadTheirOwnRows) {
  for (const int bits : {24, 32, 8}) {
    SCOPED_TRACE(bits);
    TBitmap bmp(41, 29, bits);
    for (int i = 0; i < 41; ++i) {
      for (int j = 0; j < 29; ++j) {
        TColor c = MakeColor(100 + i, 90 + j, 80);
        if (i >= 3 && i < 15 && j >= 2 && j < 12) c = MakeColor(240, 230, 220);
        if (i >= 26 && i < 38 && j >= 16 && j < 27) c = MakeColor(20, 30, 40);
        bmp.SetPixel(i, j, c);
      }
    }
    const TRobustPoints own = RobustPoints(bmp);
    const TRobustPoints samples = RobustPoints(formats::TPicture(bmp).AsSamples());
    EXPECT_EQ(own.whiteArea, samples.whiteArea);
    EXPECT_EQ(own.blackArea, samples.blackArea);
    EXPECT_EQ(own.white, samples.white);
    EXPECT_EQ(own.black, samples.black);
    EXPECT_LT(own.whiteArea.top, 12);
    EXPECT_GT(own.blackArea.top, 15);
  }
}

// A picture large enough to be summed on several cores gives the areas its rows give one by one.
TEST(RobustPoints, APictureSummedOnSeveralCoresGivesTheSameAreas) {
  const int w = 1201, h = 997;
  std::mt19937 random(11);
  std::uniform_int_distribution<int> level(1, 254);
  std::vector<std::uint16_t> rgb(std::size_t(w) * h * 3);
  for (std::uint16_t& s : rgb) s = static_cast<std::uint16_t>(level(random));
  const formats::TPicture picture =
      formats::TSampleRaster::FromSamples(w, h, 3, std::vector<std::uint8_t>(rgb.begin(), rgb.end()));
  TCellSums sums(w, h, 255);
  for (int j = h - 1; j >= 0; --j) sums.AddRow(j, &rgb[std::size_t(j) * w * 3]);  // any order
  const TRobustAreas areas = ChooseAreas(sums);
  const TRobustPoints p = RobustPoints(picture);
  EXPECT_EQ(p.whiteArea, areas.white);
  EXPECT_EQ(p.blackArea, areas.black);
  EXPECT_EQ(p.whiteArea.width, 4 * 5);
}

// Rectangles of any place and size, added from several threads at once, give the cells the rows
// give: rectangles that cut cells, and the columns and rows that lie in no cell.
TEST(RobustPoints, RectanglesAddedOnThreadsGiveTheCellsOfTheRows) {
  struct Case {
    const char* name;
    int bands, bits;
    int tileWidth, tileHeight;
  };
  const Case cases[] = {
      {"RGB tiles", 3, 8, 64, 48},
      {"RGBA strips of rows", 4, 16, 1000, 7},
      {"grey and alpha columns", 2, 8, 5, 1000},
      {"grey single pixels", 1, 16, 1, 1},
  };
  const int w = 431, h = 389;  // cells of 2 pixels, and a column and a row in none
  std::mt19937 random(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int full = c.bits == 8 ? 255 : 65535;
    std::uniform_int_distribution<int> level(0, full);
    std::vector<std::uint16_t> wide(std::size_t(w) * h * c.bands);
    for (std::uint16_t& s : wide) s = static_cast<std::uint16_t>(random() % 9 == 0 ? full : level(random));
    const std::vector<std::uint8_t> narrow(wide.begin(), wide.end());
    const bool grey = c.bands <= 2;
    const std::size_t stride = std::size_t(w) * c.bands * (c.bits / 8);

    TCellSums rows(w, h, full), rects(w, h, full);
    for (int j = 0; j < h; ++j) {
      if (c.bits == 16)
        rows.AddSamples(j, &wide[std::size_t(j) * w * c.bands], c.bands, grey);
      else
        rows.AddSamples(j, &narrow[std::size_t(j) * w * c.bands], c.bands, grey);
    }
    const auto add = [&](int first, int step) {
      int k = 0;
      for (int top = 0; top < h; top += c.tileHeight) {
        for (int left = 0; left < w; left += c.tileWidth, ++k) {
          if (k % step != first) continue;
          const int width = std::min(c.tileWidth, w - left), height = std::min(c.tileHeight, h - top);
          const std::size_t at = (std::size_t(top) * w + left) * c.bands;
          if (c.bits == 16)
            rects.AddRect(left, top, width, height, &wide[at], stride, c.bands, grey);
          else
            rects.AddRect(left, top, width, height, &narrow[at], stride, c.bands, grey);
        }
      }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(add, t, 4);
    for (std::thread& t : threads) t.join();

    ASSERT_EQ(rects.Columns(), 215);
    ASSERT_EQ(rects.Rows(), 194);
    for (int y = 0; y < rects.Rows(); ++y) {
      for (int x = 0; x < rects.Columns(); ++x) ASSERT_EQ(rects.Cell(x, y), rows.Cell(x, y)) << x << ", " << y;
    }
    const TRobustAreas a = ChooseAreas(rows), b = ChooseAreas(rects);
    EXPECT_EQ(a.white, b.white);
    EXPECT_EQ(a.black, b.black);
  }
}

// Points that are whole levels give an 8-bit picture the same correction finely as coarsely.
TEST(EstimateFine, WholeLevelsGiveTheLevelEstimate) {
  for (const TRemovalKind kind : {TRemovalKind::Additive, TRemovalKind::Multiplicative}) {
    for (const TTransferModel model : {tmSRGB, tmMeasuredGamma}) {
      SCOPED_TRACE(static_cast<int>(kind) * 2 + static_cast<int>(model));
      const TLight light = DisplayLight(model, {2.2, 2.4, 1.9, 80, 160, 20});
      const TPoints levels{230, 220, 200, 60, 50, 40};
      const TCorrection coarse = Estimate(kind, levels, light, 8, {});
      std::vector<std::array<int, 5>> reported;
      const TCorrection fine = EstimateFine(kind, OnScale(levels, 8, 16), light, 8,
                                            [&](TReportStage s, std::int64_t t, int r, int g, int b) {
                                              reported.push_back({static_cast<int>(s), static_cast<int>(t), r, g, b});
                                            });
      EXPECT_EQ(fine.Trounded(), coarse.Trounded());
      EXPECT_EQ(fine.Colour(), coarse.Colour());
      ASSERT_EQ(reported.size(), 4u);
      EXPECT_EQ(reported[3][2], coarse.Colour()[0]);
      EXPECT_EQ(reported[3][4], coarse.Colour()[2]);
      const TLevelTable fineTable = fine.Table8(), coarseTable = coarse.Table8();
      for (int c = 0; c < 3; ++c) {
        int differ = 0;
        for (int l = 0; l < 256; ++l) differ += std::abs(fineTable.map.channel[c][l] - coarseTable.map.channel[c][l]);
        EXPECT_LE(differ, 2);  // the sample scale's light differs from the level scale's by an ulp at most
      }
    }
  }
}

}  // namespace
}  // namespace detint::removal
