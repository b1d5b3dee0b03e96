// End-to-end tests of the white and black frames: a picture under an overlay that varies across
// the frame, corrected pixel by pixel from frames of a white and a black card under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <vips/vips8>

#include "cli_harness.h"
#include "files.h"
#include "formats/vips/vips_client.h"
#include "vips_samples.h"

namespace detint {
namespace {

namespace fs = std::filesystem;
using Result = test::TCliResult;
using vips::VImage;

// The sRGB curve from a level in 0..1 to linear light. The overlay mixes light, not levels, so
// samples are divided by their full level and decoded before any of the arithmetic below, and the
// result is encoded again. A level of 0.5 is about 0.214 of light.
double Decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
// The inverse of Decode, with the light clamped first: an exact removal computed from rounded
// samples can come out slightly below 0 or above 1, and then stands for plain black or white.
double Encode(double light) {
  light = std::clamp(light, 0.0, 1.0);
  return light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
}

// The height does not divide by three, so the three rows of patches in SourceAt are not equally
// high. FlatAreasStayFlat allows for that with its margins.
constexpr int kWidth = 192, kHeight = 128;

// The overlay laid at pixel (i, j): a vignette of the transparency, 80 % at the centre and 25 %
// less in the corners, and a colour shaded across the frame.
struct TLaid {
  // t is the share of the source's light that passes, and colour the overlay's own red, green and
  // blue in linear light. The covered light is t * source + (1 - t) * colour.
  double t, colour[3];
};
TLaid LaidAt(int i, int j) {
  // Both coordinates run from -1 at the first pixel to 1 at the last: for i = 0, (0 - 95.5) / 95.5
  // = -1. With even sizes the centre falls between pixels, so no pixel has exactly 0.
  const double x = (i - (kWidth - 1) / 2.0) / ((kWidth - 1) / 2.0),
               y = (j - (kHeight - 1) / 2.0) / ((kHeight - 1) / 2.0);
  const double r2 = (x * x + y * y) / 2;  // 0 at the centre, 1 in the corners
  // t falls from 0.8 to 0.6 in the corners, and red rises from 0.30 at the left to 0.60 at the
  // right. A white card then stays below 0.9 of light and a black one at about 0.024 or more, so
  // neither frame is clipped, even with a level of noise.
  return {0.8 * (1 - 0.25 * r2), {0.45 + 0.15 * x, 0.30 - 0.1 * y, 0.12 + 0.05 * r2}};
}

// The source picture: flat patches of twelve colours.
double SourceAt(int i, int j, int c) {
  // Integer division picks one of 4 columns and 3 rows. Pixel (100, 50) is in column 400 / 192 = 2
  // and row 150 / 128 = 1, so patch 6, the 250 grey. The rows of patches begin at 0, 43 and 86.
  const int patch = (i * 4 / kWidth) + 4 * (j * 3 / kHeight);
  static const int levels[12][3] = {{20, 40, 60},   {235, 230, 220}, {128, 128, 128}, {200, 60, 40},
                                    {40, 180, 70},  {60, 80, 200},   {250, 250, 250}, {5, 5, 5},
                                    {160, 120, 90}, {90, 160, 200},  {220, 200, 40},  {110, 40, 140}};
  return Decode(levels[patch][c] / 255.0);
}

// The fixture writes its own pictures and reads the corrected ones back, while the program under
// test is called through Run with their paths.
class Frames : public test::TCliTest {
 protected:
  void SetUp() override {
    TCliTest::SetUp();
    // The test process uses libvips itself in Write and Load, so the library is started before a
    // test body runs.
    formats::StartVipsModule();
  }

  // A picture of the light source(i, j, c) gives under the laid overlay, with noise of sigma levels,
  // at top (255 or 65535).
  template <class Source>
  std::string Covered(const std::string& name, const Source& source, double sigma, int top, unsigned seed = 1) const {
    // A generator seeded on entry makes the noise repeatable: the same name, source and seed give
    // the same picture. Frames that must have independent noise need different seeds.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, sigma);
    std::vector<std::uint16_t> samples;
    for (int j = 0; j < kHeight; ++j) {
      for (int i = 0; i < kWidth; ++i) {
        const TLaid laid = LaidAt(i, j);
        for (int c = 0; c < 3; ++c) {
          const double light = laid.t * source(i, j, c) + (1 - laid.t) * laid.colour[c];
          // sigma counts 8-bit levels at either depth: at 65535 one level of noise becomes 257
          // steps. With sigma 0 nothing is drawn, and rounding is the sole error left.
          const double level = Encode(light) * top + (sigma > 0 ? noise(random) * top / 255 : 0);
          // Noise may push a level past either end, so it is clamped before the cast; a value
          // outside 0..top would not survive the conversion to 16 bits.
          samples.push_back(static_cast<std::uint16_t>(std::clamp(std::nearbyint(level), 0.0, double(top))));
        }
      }
    }
    Write(name, samples, top);
    return Path(name);
  }

  void Write(const std::string& name, const std::vector<std::uint16_t>& samples, int top) const {
    VImage image;
    // Declared outside the branch because new_from_memory does not copy the pixels: the buffer
    // must live until write_to_file has read it. At 65535 these narrowed bytes go unused and the
    // image points into samples instead.
    std::vector<std::uint8_t> bytes(samples.begin(), samples.end());
    if (top == 255) {
      image = VImage::new_from_memory(bytes.data(), bytes.size(), kWidth, kHeight, 3, VIPS_FORMAT_UCHAR)
                  .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    } else {
      // The size is in bytes, hence two for each sample. The copy that follows sets the
      // interpretation, marking the picture as 16-bit RGB rather than plain bands.
      image = VImage::new_from_memory(const_cast<std::uint16_t*>(samples.data()), samples.size() * 2, kWidth, kHeight,
                                      3, VIPS_FORMAT_USHORT)
                  .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    }
    image.write_to_file(Path(name).c_str());
  }

  // The white and black frames of the laid overlay, 8-bit, each with noise of one level of its own.
  std::pair<std::string, std::string> NoisyFrames() const {
    // Seeds 2 and 3 keep the noise of the two frames independent. Were it shared, part of it would
    // cancel in the difference of the frames and the tests would ask less of the correction.
    return {Covered(
                "white.png", [](int, int, int) { return 1.0; }, 1.0, 255, 2),
            Covered(
                "black.png", [](int, int, int) { return 0.0; }, 1.0, 255, 3)};
  }

  static VImage Load(const std::string& path) {
    // Random access lets the pixels be read in any order, where sequential access would tie the
    // reader to going from top to bottom.
    return VImage::new_from_file(path.c_str(), VImage::option()->set("access", VIPS_ACCESS_RANDOM));
  }
};

// The covered picture has no noise, but the frames do, so the test also asks that their noise be
// kept out of the result.
TEST_F(Frames, AVaryingOverlayIsRemovedUpToTheBorders) {
  const std::string covered = Covered("covered.png", SourceAt, 0, 255);
  const auto [white, black] = NoisyFrames();
  const Result r = Run({"additive", "--white-frame", white, "--black-frame", black, covered, Path("out.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  // No blur is asked for on the command line, so this pins the default that the report shows.
  EXPECT_NE(r.out.find("frame blur    12 px"), std::string::npos) << r.out;

  const std::vector<std::uint8_t> in = test::SamplesOf<std::uint8_t>(Load(covered));
  const std::vector<std::uint8_t> out = test::SamplesOf<std::uint8_t>(Load(Path("out.png")));
  ASSERT_EQ(out.size(), std::size_t{kWidth} * kHeight * 3);
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      const TLaid laid = LaidAt(i, j);
      for (int c = 0; c < 3; ++c) {
        // Samples are interleaved, three to a pixel and row after row without padding; the size
        // check above guards this indexing.
        const std::size_t at = (std::size_t(j) * kWidth + i) * 3 + c;
        const int source = static_cast<int>(std::nearbyint(Encode(SourceAt(i, j, c)) * 255));
        // Where the 8-bit covered picture lost the difference, the exact removal of the laid overlay.
        const double exactLight = (Decode(in[at] / 255.0) - (1 - laid.t) * laid.colour[c]) / laid.t;
        // The second reference is needed for dark patches. At the middle of the right edge the
        // overlay adds 0.3 * 0.6 = 0.18 of red light; source level 5 adds about 0.001, while one
        // 8-bit step there is about 0.003. Rounding can swallow the source, and no removal could
        // bring it back.
        const int exact = static_cast<int>(std::nearbyint(Encode(exactLight) * 255));
        const int error = std::min(std::abs(out[at] - source), std::abs(out[at] - exact));
        // The first bad pixel ends the test instead of adding up to 73728 failures. The cast to
        // int prints the sample as a number, not as a character.
        ASSERT_LE(error, 2) << "pixel " << i << "," << j << " channel " << c << ": " << int(out[at]) << " for "
                            << source << " (exact removal " << exact << ")";
      }
    }
  }
}

// Flat areas of a 16-bit picture (whose rounding hides nothing) come out flat: the means of 8 x 8
// blocks inside each patch within 0.5 % of full light of each other, the frames being 8-bit and noisy.
TEST_F(Frames, FlatAreasStayFlat) {
  const std::string covered = Covered("covered.png", SourceAt, 0, 65535);
  const auto [white, black] = NoisyFrames();
  const Result r = Run({"additive", "--white-frame", white, "--black-frame", black, covered, Path("out.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint16_t> out = test::SamplesOf<std::uint16_t>(Load(Path("out.png")));
  ASSERT_EQ(out.size(), std::size_t{kWidth} * kHeight * 3);
  for (int patch = 0; patch < 12; ++patch) {
    SCOPED_TRACE(patch);
    // top comes out as 0, 42 and 85, while the later rows of patches really begin at 43 and 86.
    // The margin of two pixels puts the first blocks at 2, 44 and 87, inside their patches.
    const int left = (patch % 4) * kWidth / 4, top = (patch / 4) * kHeight / 3;
    for (int c = 0; c < 3; ++c) {
      // Twenty means for one patch and channel, five blocks across and four down. Averaging 64
      // pixels damps single-pixel noise, so the spread shows slower unevenness left by the frames.
      std::vector<double> means;
      // Two pixels off each patch's edges, where a patch of 42 2/3 rows may begin.
      for (int bj = top + 2; bj + 8 <= top + kHeight / 3 - 2; bj += 8) {
        for (int bi = left + 2; bi + 8 <= left + kWidth / 4 - 2; bi += 8) {
          double sum = 0;
          for (int j = bj; j < bj + 8; ++j)
            for (int i = bi; i < bi + 8; ++i) sum += Decode(out[(std::size_t(j) * kWidth + i) * 3 + c] / 65535.0);
          means.push_back(sum / 64);
        }
      }
      const auto [low, high] = std::minmax_element(means.begin(), means.end());
      EXPECT_LE(*high - *low, 0.005) << "channel " << c;
    }
  }
}

// The white card without its noise, corrected with the frames, is white: each pixel's own noise
// aside, what is left is the frames' own error.
TEST_F(Frames, TheWhiteCardComesOutWhite) {
  const auto card = [](int, int, int) { return 1.0; };
  const std::string white = Covered("white.png", card, 1.0, 255, 2);
  const std::string black = Covered(
      "black.png", [](int, int, int) { return 0.0; }, 1.0, 255, 3);
  // At 16 bits and without noise, the card brings almost no error of its own into the result.
  const std::string clean = Covered("clean.png", card, 0, 65535);
  const Result r = Run({"additive", "--white-frame", white, "--black-frame", black, clean, Path("out.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint16_t> out = test::SamplesOf<std::uint16_t>(Load(Path("out.png")));
  ASSERT_EQ(out.size(), std::size_t{kWidth} * kHeight * 3);
  double squares = 0;
  int blocks = 0;
  for (int bj = 0; bj + 32 <= kHeight; bj += 32) {
    for (int bi = 0; bi + 32 <= kWidth; bi += 32) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int j = bj; j < bj + 32; ++j)
          for (int i = bi; i < bi + 32; ++i) sum += Decode(out[(std::size_t(j) * kWidth + i) * 3 + c] / 65535.0);
        // The mean light of a block of 1024 pixels should be 1. Its squared distance from 1 is
        // gathered over 6 x 4 blocks and 3 channels, 72 values, and the root of their mean is held
        // to 0.1 % of full light.
        squares += std::pow(sum / 1024 - 1, 2);
        ++blocks;
      }
    }
  }
  EXPECT_LE(std::sqrt(squares / blocks), 0.001);
}

// A filter of one colour seen through a white frame alone: the flat without a dark.
TEST_F(Frames, AWhiteFrameAloneRemovesAFilter) {
  const auto filtered = [&](const std::string& name, double source) {
    std::vector<std::uint16_t> samples;
    for (int j = 0; j < kHeight; ++j)
      for (int i = 0; i < kWidth; ++i)
        for (int c = 0; c < 3; ++c) {
          // The filter passes 0.9 of the light at the left and about 0.6 at the right, and blue
          // 0.6 times that. It adds no light, which is why no black frame is needed.
          const double proportion = (0.9 - 0.3 * i / kWidth) * (c == 2 ? 0.6 : 1.0);
          samples.push_back(static_cast<std::uint16_t>(std::nearbyint(Encode(source * proportion) * 65535)));
        }
    Write(name, samples, 65535);
    return Path(name);
  };
  // The frame has no noise, so the blur is turned off and each pixel is divided by its own white.
  const Result r = Run({"multiplicative", "--white-frame", filtered("white.png", 1.0), "--frame-blur", "0",
                        filtered("grey.png", Decode(0.5)), Path("out.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The white frame holds the proportion and the picture Decode(0.5) times it. Their quotient is
  // Decode(0.5) at any pixel, which encodes to 0.5 * 65535 = 32767.5, give or take rounding.
  for (std::uint16_t s : test::SamplesOf<std::uint16_t>(Load(Path("out.png")))) ASSERT_NEAR(s, 32768, 3);
}

TEST_F(Frames, BadFramesAreClearErrors) {
  // The picture and these two frames are good, so a failure below comes from the one frame a case
  // replaces.
  const std::string covered = Covered("covered.png", SourceAt, 0, 255);
  const std::string white = Covered(
      "white.png", [](int, int, int) { return 1.0; }, 0, 255);
  const std::string black = Covered(
      "black.png", [](int, int, int) { return 0.0; }, 0, 255);
  test::WriteBytes(Path("notes.png"), {'n', 'o', 't', 'e', 's'});
  std::vector<std::uint16_t> full(std::size_t{kWidth} * kHeight * 3, 255);
  Write("clipped.png", full, 255);
  VImage::black(kWidth / 2, kHeight, VImage::option()->set("bands", 3))
      .cast(VIPS_FORMAT_UCHAR)
      .write_to_file(Path("small.png").c_str());

  struct Case {
    const char* name;
    std::vector<std::string> frames;
    const char* message;
  };
  const Case cases[] = {
      {"not a picture", {"--white-frame", Path("notes.png"), "--black-frame", black}, "the white frame"},
      {"of another size",
       {"--white-frame", white, "--black-frame", Path("small.png")},
       "96 x 128 pixels and the white frame"},
      {"clipped",
       {"--white-frame", Path("clipped.png"), "--black-frame", black},
       "clipped: every red sample is at full level"},
      {"equal to the black frame", {"--white-frame", black, "--black-frame", black}, "leave no range at any pixel"},
  };
  // Bad frames end with status 1, as failures of the run and not of usage, and must stop it before
  // any output exists. Since the cases share out.png, a file left by one would also fail those
  // after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"additive"};
    args.insert(args.end(), c.frames.begin(), c.frames.end());
    args.insert(args.end(), {covered, Path("out.png")});
    const Result r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no picture is corrected"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("out.png")));
  }
}

// A picture of another size than the frames fails alone: nothing is written for it, and the others
// are corrected. Frames of another depth than the picture are used all the same, with a note.
TEST_F(Frames, APictureOfAnotherSizeFailsAlone) {
  const std::string white = Covered(
      "white.png", [](int, int, int) { return 1.0; }, 0, 65535);
  const std::string black = Covered(
      "black.png", [](int, int, int) { return 0.0; }, 0, 255);
  const std::string covered = Covered("covered.png", SourceAt, 0, 65535);
  VImage::black(kWidth, kHeight / 2, VImage::option()->set("bands", 3))
      .cast(VIPS_FORMAT_UCHAR)
      .write_to_file(Path("small.png").c_str());
  fs::create_directories(Path("out"));
  // The picture that fails is given first, so covered.png is corrected after a failure. The black
  // frame has 8 bits and the white one 16, and the note below names the 8.
  const Result r = Run({"additive", "--json", "--white-frame", white, "--black-frame", black, "--out-dir", Path("out"),
                        Path("small.png"), covered});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("the frames are 192 x 128 pixels and the picture 192 x 64"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(Path("out/small.png")));
  EXPECT_TRUE(fs::exists(Path("out/covered.png")));
  EXPECT_NE(r.out.find("the frames have 8 bits per sample and the picture 16"), std::string::npos) << r.out;
}

TEST_F(Frames, JobsGiveTheSameOutputsAsOneJob) {
  const auto [white, black] = NoisyFrames();
  std::vector<std::string> pictures;
  for (int k = 0; k < 4; ++k) {
    pictures.push_back(Covered(
        "p" + std::to_string(k) + (k % 2 ? ".png" : ".tif"),
        [k](int i, int j, int c) { return SourceAt((i + 17 * k) % kWidth, j, c); }, 0, k < 2 ? 255 : 65535));
  }
  std::string outputs[2];
  for (int run = 0; run < 2; ++run) {
    const std::string dir = run ? "four" : "one";
    fs::create_directories(Path(dir));
    std::vector<std::string> args{"additive",      "--jobs", run ? "4" : "1", "--white-frame", white,
                                  "--black-frame", black,    "--out-dir",     Path(dir)};
    args.insert(args.end(), pictures.begin(), pictures.end());
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    outputs[run] = r.out;
    // The reports name the output directory, which differs between the runs, so it is replaced
    // before they are compared. The search can restart from the beginning because DIR does not
    // contain the path. Equal reports also mean the same order of pictures, whichever job ended
    // first.
    for (std::size_t at = outputs[run].find(Path(dir)); at != std::string::npos; at = outputs[run].find(Path(dir))) {
      outputs[run].replace(at, Path(dir).size(), "DIR");
    }
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  for (const std::string& p : pictures) {
    const std::string name = fs::path(p).filename().string();
    EXPECT_EQ(test::ReadText(Path("one/" + name)), test::ReadText(Path("four/" + name))) << name;
  }
}

TEST_F(Frames, UsageErrors) {
  const std::string white = Covered(
      "white.png", [](int, int, int) { return 1.0; }, 0, 255);
  // Each case is a label, the arguments and a part of the message expected. The white frame also
  // stands in as the black frame and the picture, since these runs are refused for their
  // arguments.
  const std::vector<test::TUsageCase> cases = {
      {"roll",
       {"additive", "--roll", "--white-frame", white, "--black-frame", white, white, Path("o.png")},
       "--roll does not apply"},
      {"black frame of a filter",
       {"multiplicative", "--white-frame", white, "--black-frame", white, white, Path("o.png")},
       "white frame only"},
      {"additive without black", {"additive", "--white-frame", white, white, Path("o.png")}, "needs --black-frame"},
      {"typed points",
       {"multiplicative", "--white-frame", white, "--white", "1,2,3", white, Path("o.png")},
       "--white does not apply"},
      {"blur without frames",
       {"multiplicative", "--frame-blur", "2", white, Path("o.png")},
       "--frame-blur does not apply"},
      {"bad blur",
       {"multiplicative", "--white-frame", white, "--frame-blur", "-1", white, Path("o.png")},
       "--frame-blur takes"},
      {"frame from standard input",
       {"multiplicative", "--white-frame", "-", white, Path("o.png")},
       "not from standard input"},
      {"output is a frame",
       {"multiplicative", "-f", "--white-frame", Path("o.png"), white, Path("o.png")},
       "is the input"},
  };
  // o.png exists but is empty, so in the last case the clash of frame and output has to be found
  // from the paths and not by reading a picture.
  test::WriteBytes(Path("o.png"), {});
  ExpectUsageErrors(cases);
}

}  // namespace
}  // namespace detint
