// The picture access the colour computations need, independent of how a picture is stored.
#pragma once

#include <array>
#include <cstdint>

namespace detint {

// A colour packed as 0x00BBGGRR: red in the lowest byte, then green, then blue.
using TColor = std::uint32_t;

constexpr int RedOf(TColor c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr TColor MakeColor(int r, int g, int b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

// A per-channel level mapping: a pixel (R, G, B) becomes (red[R], green[G], blue[B]).
struct TLevelMap {
  std::array<std::array<std::uint8_t, 256>, 3> channel{};  // [0] red, [1] green, [2] blue

  TColor Apply(TColor c) const {
    return MakeColor(channel[0][RedOf(c)], channel[1][GreenOf(c)], channel[2][BlueOf(c)]);
  }
};

// The white point (highest level per channel) and black point (lowest level per channel).
// The start values are what an empty picture gives.
struct TPoints {
  int BR = 0, BG = 0, BB = 0;
  int DR = 255, DG = 255, DB = 255;
  bool operator==(const TPoints&) const = default;

  // Takes a pixel's levels into the points: strict comparisons, so an equal level changes nothing.
  void Include(TColor c) {
    if (RedOf(c) > BR) BR = RedOf(c);
    if (GreenOf(c) > BG) BG = GreenOf(c);
    if (BlueOf(c) > BB) BB = BlueOf(c);
    if (RedOf(c) < DR) DR = RedOf(c);
    if (GreenOf(c) < DG) DG = GreenOf(c);
    if (BlueOf(c) < DB) DB = BlueOf(c);
  }
};

// The results an estimate reports as soon as it has each of them, in this order: the rounded
// transparency, then the level of the red, the green and the blue channel of the colour.
enum class TReportStage { Transparency, Red, Green, Blue };

// A picture of Width() x Height() pixels, (0, 0) at the top left, column i and row j.
// The two virtual scans have plain defaults that visit pixels one by one; a raster that holds
// its rows in memory overrides them with loops in memory order, which give the same results.
class TRaster {
 public:
  virtual ~TRaster() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual TColor Pixel(int i, int j) const = 0;
  // Stores a colour; a format that cannot hold it stores the closest colour it can.
  virtual void SetPixel(int i, int j, TColor color) = 0;

  // Writes map.Apply(pixel) into dest, a raster of the same size, for every pixel that comes
  // before (stopI, stopJ) in column-major order: columns 0 .. stopI - 1 whole, then rows
  // 0 .. stopJ - 1 of column stopI. (Width(), 0) covers the whole picture. No other pixel of
  // dest changes.
  virtual void MapLevels(const TLevelMap& map, TRaster& dest, int stopI, int stopJ) const;

  // The highest and lowest level of each channel over every pixel.
  virtual TPoints LevelBounds() const;
};

}  // namespace detint
