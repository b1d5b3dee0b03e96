// Flat fields: the frames' median, their smoothing, and the removal of one pixel.
#include "colour/flat_field.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace detint {

namespace {

// The 1-D smoothing of lines of n values: at each place, the value there of a parabola fitted to
// the values around it under Gaussian weights (local quadratic regression). Inside, this is one
// fixed kernel; where an end cuts the window, each place has a kernel of its own, so a gradient or
// a curve carries on up to the edge instead of being pulled towards the inside. A parabola, unlike
// a plain mean, takes a vignette's curvature without bias.
class TLineSmoother {
 public:
  TLineSmoother(int n, double sigma) : n_(n), radius_(static_cast<int>(std::ceil(3 * sigma))) {
    // The kernels of the places whose window an end cuts, and the inside one, which every place
    // of a line shorter than the window lacks. A window cut by an end widens, up to twice sigma at
    // the end itself, so that the fit there still rests on about as many values as inside.
    const int cut = std::min(radius_, n_);
    for (int x = 0; x < n_; ++x) {
      if (x >= cut && x < n_ - cut) continue;
      const int room = std::min(x, n_ - 1 - x);  // values on the shorter side
      const double wide = sigma * (2 - static_cast<double>(room) / radius_);
      const int reach = static_cast<int>(std::ceil(3 * wide));
      kernels_.push_back(Kernel(std::max(-reach, -x), std::min(reach, n_ - 1 - x), Weights(wide, reach)));
      where_.push_back(x);
    }
    inside_ = Kernel(-radius_, radius_, Weights(sigma, radius_));
  }

  // from and to: n values at stride each; to may not be from.
  void Smooth(const double* from, double* to, int stride) const {
    const auto apply = [&](int x, const TKernel& kernel) {
      const double* start = from + static_cast<std::ptrdiff_t>(x + kernel.lo) * stride;
      double sum = 0;
      for (std::size_t k = 0; k < kernel.weights.size(); ++k) sum += kernel.weights[k] * start[k * stride];
      to[static_cast<std::ptrdiff_t>(x) * stride] = sum;
    };
    std::size_t next = 0;
    for (int x = 0; x < n_; ++x) {
      if (next < where_.size() && where_[next] == x) {
        apply(x, kernels_[next++]);
      } else {
        apply(x, inside_);
      }
    }
  }

 private:
  struct TKernel {
    int lo = 0;  // the first offset it weighs
    std::vector<double> weights;
  };

  static std::vector<long double> Weights(double sigma, int radius) {
    std::vector<long double> weights(static_cast<std::size_t>(radius) + 1);
    for (int k = 0; k <= radius; ++k) weights[k] = std::exp(-(k * k) / (2.0L * sigma * sigma));
    return weights;
  }

  // The weights that give the fitted parabola's value at offset 0 from the values at offsets
  // lo..hi: the first row of (X'WX)^-1 X'W. Fewer than three values fit a line, one a constant.
  static TKernel Kernel(int lo, int hi, const std::vector<long double>& weights) {
    long double m[5] = {0, 0, 0, 0, 0};  // the weighted moments of the offsets, 0 to 4
    for (int k = lo; k <= hi; ++k) {
      long double p = weights[std::abs(k)];
      for (long double& moment : m) {
        moment += p;
        p *= k;
      }
    }
    // The first row of the inverse of the moment matrix, by its cofactors.
    long double a = 0, b = 0, c = 0;
    const long double det3 =
        m[0] * (m[2] * m[4] - m[3] * m[3]) - m[1] * (m[1] * m[4] - m[2] * m[3]) + m[2] * (m[1] * m[3] - m[2] * m[2]);
    const long double det2 = m[0] * m[2] - m[1] * m[1];
    if (hi - lo >= 2 && det3 > 1e-12L * m[0] * m[2] * m[4]) {
      a = (m[2] * m[4] - m[3] * m[3]) / det3;
      b = -(m[1] * m[4] - m[2] * m[3]) / det3;
      c = (m[1] * m[3] - m[2] * m[2]) / det3;
    } else if (hi - lo >= 1 && det2 > 1e-12L * m[0] * m[2]) {
      a = m[2] / det2;
      b = -m[1] / det2;
    } else {
      a = 1 / m[0];
    }
    TKernel kernel;
    kernel.lo = lo;
    for (int k = lo; k <= hi; ++k) {
      kernel.weights.push_back(static_cast<double>(weights[std::abs(k)] * (a + b * k + c * k * k)));
    }
    return kernel;
  }

  int n_, radius_;
  std::vector<TKernel> kernels_;  // for the places in where_, in order
  std::vector<int> where_;
  TKernel inside_;
};

// Runs work(first, last) over [0, count) cut into up to threads parts.
template <class Work>
void InParts(int count, int threads, const Work& work) {
  const int parts = std::max(1, std::min(threads, count));
  std::vector<std::thread> running;
  for (int p = 1; p < parts; ++p) {
    running.emplace_back([&, p] { work(count * p / parts, count * (p + 1) / parts); });
  }
  work(0, count / parts);
  for (std::thread& t : running) t.join();
}

}  // namespace

std::uint16_t ShareSample(long double share) {
  if (!(share > 0)) return 0;  // also keeps a NaN, which cannot arise, from becoming a sample
  if (share >= 1) return kShareTop;
  return static_cast<std::uint16_t>(std::nearbyint(share * kShareTop));
}

TFrameLight MedianFrame(std::vector<TFrameLight> frames) {
  if (frames.empty()) throw std::logic_error("the median of no frames");
  if (frames.size() == 1) return std::move(frames.front());
  const std::size_t n = frames.size(), samples = frames.front().shares.size();
  for (const TFrameLight& f : frames) {
    if (f.shares.size() != samples) throw std::logic_error("frames of two sizes");
  }
  TFrameLight median = std::move(frames.front());
  std::vector<std::uint16_t> values(n);
  for (std::size_t s = 0; s < samples; ++s) {
    values[0] = median.shares[s];
    for (std::size_t f = 1; f < n; ++f) values[f] = frames[f].shares[s];
    std::sort(values.begin(), values.end());
    if (n % 2 == 1) {
      median.shares[s] = values[n / 2];
    } else {
      const unsigned sum = static_cast<unsigned>(values[n / 2 - 1]) + values[n / 2];
      median.shares[s] = static_cast<std::uint16_t>(sum / 2 + ((sum & 1) && ((sum / 2) & 1) ? 1 : 0));
    }
  }
  return median;
}

void SmoothFrame(TFrameLight& frame, double sigma, int threads) {
  if (!(sigma > 0) || frame.width == 0 || frame.height == 0) return;
  const int width = frame.width, height = frame.height;
  const TLineSmoother rows(width, sigma), columns(height, sigma);
  const std::size_t rowSamples = static_cast<std::size_t>(width) * 3;
  // Rows: each channel of a row at stride 3, written back in place; the rounding to 1/65535 between
  // the two passes is far below any level.
  InParts(height, threads, [&](int first, int last) {
    std::vector<double> row(rowSamples), out(rowSamples);
    for (int j = first; j < last; ++j) {
      std::uint16_t* samples = &frame.shares[static_cast<std::size_t>(j) * rowSamples];
      for (std::size_t s = 0; s < rowSamples; ++s) row[s] = samples[s];
      for (int c = 0; c < 3; ++c) rows.Smooth(row.data() + c, out.data() + c, 3);
      for (std::size_t s = 0; s < rowSamples; ++s) samples[s] = ShareSample(out[s] / kShareTop);
    }
  });
  // Columns, a block of neighbouring samples at a time so that each row is read in one run.
  constexpr int kBlock = 48;
  const int blocks = static_cast<int>((rowSamples + kBlock - 1) / kBlock);
  InParts(blocks, threads, [&](int first, int last) {
    std::vector<double> in(static_cast<std::size_t>(height) * kBlock), out(in.size());
    for (int b = first; b < last; ++b) {
      const std::size_t start = static_cast<std::size_t>(b) * kBlock;
      const int count = static_cast<int>(std::min<std::size_t>(kBlock, rowSamples - start));
      for (int j = 0; j < height; ++j) {
        const std::uint16_t* from = &frame.shares[static_cast<std::size_t>(j) * rowSamples + start];
        std::copy(from, from + count, &in[static_cast<std::size_t>(j) * kBlock]);
      }
      for (int s = 0; s < count; ++s) columns.Smooth(in.data() + s, out.data() + s, kBlock);
      for (int j = 0; j < height; ++j) {
        std::uint16_t* to = &frame.shares[static_cast<std::size_t>(j) * rowSamples + start];
        for (int s = 0; s < count; ++s) {
          to[s] = ShareSample(out[static_cast<std::size_t>(j) * kBlock + s] / kShareTop);
        }
      }
    }
  });
}

int FrameGridStep(double sigma) { return sigma >= 6 ? static_cast<int>(sigma / 3) : 1; }

namespace {

// Where each pixel of a line of n lies between the grid lines every step (and the last pixel).
template <class Place>
std::vector<Place> Places(int n, int step, int& lines) {
  lines = n == 0 ? 0 : (n - 1 + step - 1) / step + 1;
  std::vector<Place> places(static_cast<std::size_t>(n));
  for (int x = 0; x < n; ++x) {
    const int first = std::min(x / step, lines - 1);
    const int at = std::min(first * step, n - 1), next = std::min((first + 1) * step, n - 1);
    places[x] = {first, next > at ? static_cast<long double>(x - at) / (next - at) : 0.0L};
  }
  return places;
}

}  // namespace

TFrameGrid::TFrameGrid(const TFrameLight& frame, int step)
    : width_(frame.width), height_(frame.height), step_(std::max(1, step)) {
  int rows = 0;
  across_ = Places<TPlace>(width_, step_, columns_);
  down_ = Places<TPlace>(height_, step_, rows);
  shares_.resize(static_cast<std::size_t>(columns_) * rows * 3);
  for (int r = 0; r < rows; ++r) {
    const int j = std::min(r * step_, height_ - 1);
    for (int q = 0; q < columns_; ++q) {
      const int i = std::min(q * step_, width_ - 1);
      for (int c = 0; c < 3; ++c) {
        shares_[(static_cast<std::size_t>(r) * columns_ + q) * 3 + c] =
            frame.shares[(static_cast<std::size_t>(j) * width_ + i) * 3 + c];
      }
    }
  }
}

void TFrameGrid::At(int i, int j, long double share[3]) const {
  const TPlace& x = across_[i];
  const TPlace& y = down_[j];
  const std::size_t row = static_cast<std::size_t>(y.first) * columns_;
  const std::uint16_t* a = &shares_[(row + x.first) * 3];
  if (step_ == 1) {
    for (int c = 0; c < 3; ++c) share[c] = static_cast<long double>(a[c]) / kShareTop;
    return;
  }
  // The next line across and down, where there is one (a weight of 0 takes none).
  const std::size_t right = x.weight > 0 ? 3 : 0, below = y.weight > 0 ? static_cast<std::size_t>(columns_) * 3 : 0;
  for (int c = 0; c < 3; ++c) {
    const long double top = a[c] + x.weight * (static_cast<long double>(a[c + right]) - a[c]);
    const long double bottom =
        a[c + below] + x.weight * (static_cast<long double>(a[c + below + right]) - a[c + below]);
    share[c] = (top + y.weight * (bottom - top)) / kShareTop;
  }
}

bool TFrameGrid::NoRangeAt(int i, int j, const TFrameGrid* black) const {
  long double w[3], k[3] = {0, 0, 0};
  At(i, j, w);
  if (black != nullptr) black->At(i, j, k);
  for (int c = 0; c < 3; ++c) {
    if (!(w[c] - k[c] > kFlatMargin)) return true;
  }
  return false;
}

bool FlatSource(long double lum, long double w, long double k, long double& source) {
  const long double range = w - k;
  if (!(range > kFlatMargin)) return false;
  const long double s = (lum - k) / range;
  source = s > 0 ? s : 0;
  return true;
}

}  // namespace detint
