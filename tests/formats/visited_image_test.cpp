// The image whose regions pass through a visitor, and the sink that visits an image: every pixel
// given once with its own samples, the pixels passed on unchanged, on as many threads as libvips
// runs, and a visitor that throws stopping the pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include <vips/vips8>

#include "formats/vips/vips_visited_image.h"
#include "vips_samples.h"

namespace detint::formats {
namespace {

using vips::VImage;

// Tall enough for many strips, taken by several threads; an odd width.
constexpr int kWidth = 301;
constexpr int kHeight = 400;

class VisitedImage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(VIPS_INIT("visited_image_test"), 0);
    vips_concurrency_set(4);
  }
};

VImage RandomImage(int bands, int bits, std::mt19937& random) {
  return test::RandomImage(kWidth, kHeight, bands, bits, random);
}

// The picture as the visitor was given it, how many times each pixel was given, and in how many
// rectangles.
struct TSeen {
  std::mutex lock;
  std::vector<std::uint8_t> bytes;
  std::vector<int> times;
  int rects = 0;

  TSeen(std::size_t pixelBytes)
      : bytes(std::size_t{kWidth} * kHeight * pixelBytes), times(std::size_t{kWidth} * kHeight) {}

  TRectVisitor Visitor(std::size_t pixelBytes) {
    return [this, pixelBytes](const TSampleRect& r) {
      const std::lock_guard<std::mutex> hold(lock);
      ++rects;
      for (int j = 0; j < r.height; ++j) {
        const auto* row = static_cast<const std::uint8_t*>(r.samples) + std::size_t(j) * r.stride;
        const std::size_t at = std::size_t(r.top + j) * kWidth + std::size_t(r.left);
        std::memcpy(&bytes[at * pixelBytes], row, std::size_t(r.width) * pixelBytes);
        for (int i = 0; i < r.width; ++i) ++times[at + std::size_t(i)];
      }
    };
  }
};

TEST_F(VisitedImage, GivesEveryPixelOnceWithItsSamples) {
  struct Case {
    int bands, bits;
    bool sink;  // VisitAll, else Visited and copied into memory
  };
  const Case cases[] = {{1, 8, false}, {2, 8, true},   {3, 8, false}, {4, 8, true},
                        {1, 16, true}, {2, 16, false}, {3, 16, true}, {4, 16, false}};
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bands) + " bands, " + std::to_string(c.bits) + " bits" +
                 (c.sink ? ", sink" : ", copied"));
    const VImage image = RandomImage(c.bands, c.bits, random);
    const std::size_t pixelBytes = std::size_t(c.bands) * std::size_t(c.bits / 8);
    TSeen seen(pixelBytes);
    const TRectVisitor visit = seen.Visitor(pixelBytes);
    const auto visiting = std::make_shared<TRectVisiting>(visit);
    if (c.sink) {
      VisitAll(image, *visiting);
    } else {
      const VImage copied = Visited(image, visiting).copy_memory();
      EXPECT_EQ(test::SamplesOf<std::uint8_t>(copied), test::SamplesOf<std::uint8_t>(image));
      EXPECT_EQ(copied.format(), image.format());
      EXPECT_EQ(copied.bands(), image.bands());
    }
    visiting->Finish();
    EXPECT_EQ(visiting->Pixels(), std::uint64_t{kWidth} * kHeight);
    EXPECT_EQ(seen.times, std::vector<int>(seen.times.size(), 1));
    EXPECT_EQ(seen.bytes, test::SamplesOf<std::uint8_t>(image));
    EXPECT_GT(seen.rects, 1);
  }
}

TEST_F(VisitedImage, WhatTheVisitorThrowsStopsThePassAndIsThrownAgain) {
  std::mt19937 random(6);
  const VImage image = RandomImage(3, 8, random);
  for (const bool sink : {false, true}) {
    SCOPED_TRACE(sink ? "sink" : "copied");
    int calls = 0;
    std::mutex lock;
    const TRectVisitor visit = [&](const TSampleRect& r) {
      const std::lock_guard<std::mutex> hold(lock);
      ++calls;
      if (r.top > kHeight / 2) throw std::runtime_error("no more");
    };
    const auto visiting = std::make_shared<TRectVisiting>(visit);
    VImage copied;
    if (sink)
      EXPECT_THROW(VisitAll(image, *visiting), vips::VError);
    else
      EXPECT_THROW(copied = Visited(image, visiting).copy_memory(), vips::VError);
    EXPECT_LT(visiting->Pixels(), std::uint64_t{kWidth} * kHeight);
    try {
      visiting->Finish();
      ADD_FAILURE() << "the visitor's error is lost";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "no more");
    }
    // Once finished, the visitor is never called again.
    const int before = calls;
    const VipsRect rect{0, 0, 1, 1};
    const std::unique_ptr<VipsRegion, void (*)(void*)> region(vips_region_new(image.get_image()), g_object_unref);
    ASSERT_EQ(vips_region_prepare(region.get(), &rect), 0);
    EXPECT_FALSE(visiting->Visit(region.get(), rect));
    EXPECT_EQ(calls, before);
  }
}

}  // namespace
}  // namespace detint::formats
