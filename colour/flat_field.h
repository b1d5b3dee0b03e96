// Flat fields: a cast that varies across the picture, removed pixel by pixel with a white and a
// black point of its own at every pixel, taken from frames of a white and a black card under the
// same cast. Light here is a share of each channel's full light, so that frames and pictures of
// different lights and depths meet; a frame holds it as 16-bit shares, kShareTop for full light.
#pragma once

#include <cstdint>
#include <vector>

namespace detint {

constexpr int kShareTop = 65535;

// A pixel is corrected only where its white exceeds its black by more than this share of full
// light in every channel (1/512, about 0.2 %); elsewhere the frames leave no range.
constexpr long double kFlatMargin = 1.0L / 512;

// The frames' smoothing when none is asked for: a Gaussian of this sigma, in pixels.
constexpr double kDefaultFrameBlur = 12.0;

// The light of a frame: three shares per pixel, rows top first.
struct TFrameLight {
  int width = 0, height = 0;
  std::vector<std::uint16_t> shares;
};

// A smoothed frame held at a grid of its pixels, every Step() pixels across and down and the last
// column and row, and read at any pixel by bilinear interpolation: a frame smoothed by a Gaussian of
// sigma holds nothing finer than a few sigma, and a grid a third of sigma apart keeps all of it in
// a ninth of sigma squared of the memory. A grid of step 1 is the frame itself.
class TFrameGrid {
 public:
  TFrameGrid() = default;
  TFrameGrid(const TFrameLight& frame, int step);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Step() const { return step_; }
  // The three channels' shares at pixel (i, j).
  void At(int i, int j, long double share[3]) const;
  // Whether some channel's share at the pixel is not above the other grid's by kFlatMargin.
  bool NoRangeAt(int i, int j, const TFrameGrid* black) const;

 private:
  struct TPlace {
    int first;           // the grid line at or before the pixel
    long double weight;  // of the next grid line
  };
  int width_ = 0, height_ = 0, step_ = 1, columns_ = 0;
  std::vector<TPlace> across_, down_;
  std::vector<std::uint16_t> shares_;  // the grid's rows, three shares per place
};

// The grid step for frames smoothed by a Gaussian of sigma: a third of sigma, 1 below 6.
int FrameGridStep(double sigma);

// A share of full light as a frame holds it: clamped to 0..1 and rounded to the nearest 1/65535.
std::uint16_t ShareSample(long double share);

// The frames of one kind combined sample by sample by their median (for an even count, the mean
// of the two middle ones, rounded half to even). All of one size; at least one.
TFrameLight MedianFrame(std::vector<TFrameLight> frames);

// Smooths the frame with a Gaussian of sigma pixels (0: unchanged), rows then columns. Near the
// borders, where the kernel is cut, each value is the one of a straight line fitted under the same
// weights, so that a frame brighter at one side keeps its gradient up to the edge instead of
// taking the mean of the inside. Sums are formed in double: at most a few hundred products of
// 16-bit values each. Runs on up to threads threads.
void SmoothFrame(TFrameLight& frame, double sigma, int threads);

// The source light of one channel of a pixel whose light is lum, under the white w and the black k
// of that pixel (all shares; k = 0 under a filter): (lum - k) / (w - k), never negative. False,
// with source untouched, where w - k is not above kFlatMargin.
bool FlatSource(long double lum, long double w, long double k, long double& source);

}  // namespace detint
