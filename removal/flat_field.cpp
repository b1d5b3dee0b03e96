// Frames read as light, and pictures corrected with them pixel by pixel.
#include "removal/flat_field.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "colour/transfer.h"

namespace detint::removal {

namespace {

// Light is absolute under a display's measured gamma, relative (1 at full light) otherwise.
std::array<long double, 3> FullLights(const TLight& light) {
  std::array<long double, 3> full{};
  for (int c = 0; c < 3; ++c) {
    full[c] = light.model == tmMeasuredGamma ? light.params.Max(static_cast<TChannel>(c)) : 1.0L;
    // A display of no light at full level has no shares to give: the estimate fails there too.
    if (!(full[c] > 0)) {
      throw EFrameError(Tr("the display's luminance of level 255 is not above 0 in %1", c == 0   ? Tr("red")
                                                                                        : c == 1 ? Tr("green")
                                                                                                 : Tr("blue")));
    }
  }
  return full;
}

// Each sample's light as a share of full light, per channel, for the scale of the picture's depth.
std::vector<std::array<long double, 3>> ShareTable(const TLight& light, int depth) {
  const TSampleScale& scale = depth == 16 ? kScale16 : kScale8;
  const std::array<long double, 3> full = FullLights(light);
  std::vector<std::array<long double, 3>> table(static_cast<std::size_t>(scale.maxLevel) + 1);
  for (int s = 0; s <= scale.maxLevel; ++s) {
    for (int c = 0; c < 3; ++c) {
      table[s][c] = LevelToLum(s, static_cast<TChannel>(c), light.model, light.params, scale) / full[c];
    }
  }
  return table;
}

// Runs work(first, last, unranged) over the rows [0, height) cut into up to threads parts; the
// pixels each part leaves are summed.
template <class Work>
std::uint64_t InRows(int height, int threads, const Work& work) {
  const int parts = std::max(1, std::min(threads, height));
  std::atomic<std::uint64_t> unranged{0};
  std::vector<std::thread> running;
  std::exception_ptr failure;
  std::mutex lock;
  const auto part = [&](int p) {
    try {
      std::uint64_t mine = 0;
      work(height * p / parts, height * (p + 1) / parts, mine);
      unranged += mine;
    } catch (...) {
      std::lock_guard<std::mutex> guard(lock);
      if (!failure) failure = std::current_exception();
    }
  };
  for (int p = 1; p < parts; ++p) running.emplace_back(part, p);
  part(0);
  for (std::thread& t : running) t.join();
  if (failure) std::rethrow_exception(failure);
  return unranged;
}

// The corrected samples of one pixel from its samples in (3 channels), or false to keep it.
struct TPixelCorrection {
  const TFlatFrames& frames;
  const TLight& light;
  const std::vector<std::array<long double, 3>>& shares;
  std::array<long double, 3> full;
  const TSampleScale& scale;

  template <class Sample>
  bool operator()(int i, int j, const Sample* in, int* out) const {
    long double w[3], k[3] = {0, 0, 0}, source[3];
    frames.white.At(i, j, w);
    if (frames.black) frames.black->At(i, j, k);
    for (int c = 0; c < 3; ++c) {
      if (!FlatSource(shares[in[c]][c], w[c], k[c], source[c])) return false;
    }
    for (int c = 0; c < 3; ++c) {
      // A source share stays within a few times full light (the frames' range is above the margin),
      // far inside the double range.
      out[c] = LumToLevel(static_cast<double>(source[c] * full[c]), static_cast<TChannel>(c), light.model, light.params,
                          scale);
    }
    return true;
  }
};

void CheckSize(const formats::TPicture& picture, const TFlatFrames& frames) {
  if (picture.Width() == frames.white.Width() && picture.Height() == frames.white.Height()) return;
  throw EFrameError(Tr("the frames are %1 x %2 pixels and the picture %3 x %4", frames.white.Width(),
                       frames.white.Height(), picture.Width(), picture.Height()));
}

// A picture of levels, corrected pixel by pixel through its raster.
std::uint64_t CorrectLevels(TRaster& raster, const TPixelCorrection& correct) {
  std::uint64_t unranged = 0;
  const int width = raster.Width(), height = raster.Height();
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const TColor colour = raster.Pixel(i, j);
      const int in[3] = {RedOf(colour), GreenOf(colour), BlueOf(colour)};
      int out[3];
      if (correct(i, j, in, out)) {
        raster.SetPixel(i, j, MakeColor(out[0], out[1], out[2]));
      } else {
        ++unranged;
      }
    }
  }
  return unranged;
}

}  // namespace

TFrameLight FrameLight(formats::TPicture&& frame, const TLight& light, std::array<std::uint64_t, 3>& clipped) {
  formats::TPicture picture = std::exchange(frame, formats::TPicture());
  const int depth = picture.BitsPerSample();
  const int top = depth == 16 ? 65535 : 255;
  // Each sample's share as the frame holds it, once per sample value.
  std::vector<std::array<std::uint16_t, 3>> shares;
  for (const std::array<long double, 3>& s : ShareTable(light, depth)) {
    shares.push_back({ShareSample(s[0]), ShareSample(s[1]), ShareSample(s[2])});
  }
  TFrameLight f;
  f.width = picture.Width();
  f.height = picture.Height();
  const std::size_t pixels = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
  clipped = {0, 0, 0};
  const auto put = [&](std::vector<std::uint16_t>& to, std::size_t pixel, int c, int sample) {
    if (sample == top) ++clipped[c];
    to[pixel * 3 + static_cast<std::size_t>(c)] = shares[sample][c];
  };
  const formats::TSampleRaster* samples = picture.Samples();
  if (samples != nullptr && depth == 16 && !samples->Grey() && samples->OwnsSamples()) {
    // Taken from the picture and turned into light where the samples lie (alpha dropped), so that
    // a large frame is never held twice.
    formats::TSampleRaster own = *samples;
    picture = formats::TPicture();
    const int bands = own.Bands();
    f.shares = own.TakeSamples16();
    for (std::size_t p = 0; p < pixels; ++p) {
      for (int c = 0; c < 3; ++c) put(f.shares, p, c, f.shares[p * bands + static_cast<std::size_t>(c)]);
    }
    f.shares.resize(pixels * 3);
    return f;
  }
  f.shares.assign(pixels * 3, 0);
  if (samples != nullptr) {
    const int bands = samples->Bands();
    const bool grey = samples->Grey();
    for (std::size_t p = 0; p < pixels; ++p) {
      for (int c = 0; c < 3; ++c) {
        const std::size_t at = p * bands + (grey ? 0 : static_cast<std::size_t>(c));
        put(f.shares, p, c, depth == 16 ? samples->Samples16()[at] : samples->Samples8()[at]);
      }
    }
    return f;
  }
  const TBitmap& bmp = *picture.Bmp();
  for (int j = 0; j < f.height; ++j) {
    for (int i = 0; i < f.width; ++i) {
      const TColor colour = bmp.Pixel(i, j);
      const std::size_t p = static_cast<std::size_t>(j) * f.width + i;
      put(f.shares, p, 0, RedOf(colour));
      put(f.shares, p, 1, GreenOf(colour));
      put(f.shares, p, 2, BlueOf(colour));
    }
  }
  return f;
}

std::uint64_t UnrangedPixels(const TFlatFrames& frames) {
  std::uint64_t unranged = 0;
  const TFrameGrid* black = frames.black ? &*frames.black : nullptr;
  for (int j = 0; j < frames.white.Height(); ++j) {
    for (int i = 0; i < frames.white.Width(); ++i) unranged += frames.white.NoRangeAt(i, j, black);
  }
  return unranged;
}

TFlatResult CorrectFlat(formats::TPicture&& picture, const TFlatFrames& frames, const TLight& light, int threads) {
  formats::TPicture given = std::exchange(picture, formats::TPicture());
  CheckSize(given, frames);
  const int depth = given.BitsPerSample();
  const std::vector<std::array<long double, 3>> shares = ShareTable(light, depth);
  const TPixelCorrection correct{frames, light, shares, FullLights(light), depth == 16 ? kScale16 : kScale8};
  TFlatResult result;
  if (TBitmap* bmp = given.Bmp()) {
    result.unranged = CorrectLevels(*bmp, correct);
    result.picture = std::move(given);
    return result;
  }
  formats::TSampleRaster source = *given.Samples();
  given = formats::TPicture();
  if (depth != 16) {
    // An 8-bit picture as RGB (a grey one's three channels equal), alpha and metadata kept.
    TLevelMap same;
    for (auto& channel : same.channel) {
      for (int l = 0; l < 256; ++l) channel[l] = static_cast<std::uint8_t>(l);
    }
    formats::TSampleRaster rgb = std::move(source).Mapped(same);
    result.unranged = CorrectLevels(rgb, correct);
    result.picture = std::move(rgb);
    return result;
  }
  const bool grey = source.Grey(), alpha = source.HasAlpha();
  const int bands = source.Bands();
  const int stride = alpha ? 4 : 3;
  const std::size_t width = static_cast<std::size_t>(source.Width());
  const std::size_t pixels = width * static_cast<std::size_t>(source.Height());
  std::vector<std::uint16_t> rgb;
  if (!grey && source.OwnsSamples()) {
    rgb = source.TakeSamples16();  // RGB(A) corrected where it lies
  } else {
    const std::vector<std::uint16_t>& from = source.Samples16();
    rgb.resize(pixels * stride);
    for (std::size_t p = 0; p < pixels; ++p) {
      for (int c = 0; c < stride; ++c) {
        rgb[p * stride + c] = from[p * bands + (grey ? (c < 3 ? 0 : bands - 1) : c)];
      }
    }
  }
  result.unranged = InRows(source.Height(), threads, [&](int first, int last, std::uint64_t& unranged) {
    for (int j = first; j < last; ++j) {
      for (int i = 0; i < static_cast<int>(width); ++i) {
        std::uint16_t* s = &rgb[(static_cast<std::size_t>(j) * width + static_cast<std::size_t>(i)) * stride];
        int out[3];
        if (!correct(i, j, s, out)) {
          ++unranged;
          continue;
        }
        for (int c = 0; c < 3; ++c) s[c] = static_cast<std::uint16_t>(out[c]);
      }
    }
  });
  result.picture = source.WithRgbSamples16(std::move(rgb));
  return result;
}

}  // namespace detint::removal
