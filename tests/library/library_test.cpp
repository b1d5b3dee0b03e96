// The library's interface in C++: its removals give the pixels of the removal layer detint-cli
// uses, a failing one changes nothing, and it refuses pictures it cannot take.
#include <detint/detint.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "files.h"
#include "formats/sample_raster.h"
#include "removal/correction.h"
#include "removal/light.h"

namespace {

namespace lib = detint::lib;
using detint::formats::TSampleRaster;

// The seed alone fixes the samples, so every run compares the same picture and a failure can be
// repeated.
template <typename Sample>
std::vector<Sample> Noise(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Sample> v(count);
  // The cast keeps the low 8 or 16 bits of each 32-bit draw, so both ends of the scale can turn
  // up.
  for (Sample& s : v) s = static_cast<Sample>(random());
  return v;
}

// The same picture corrected by the removal layer as detint-cli corrects a picture it holds.
template <typename Sample>
std::vector<Sample> LayerRemoval(const lib::Points& p, int bits, const std::vector<Sample>& samples, int w, int h,
                                 int bands, const detint::removal::TLight& light) {
  // The points are passed as white RGB followed by black RGB, with the depth they were given in.
  // The last argument is left at its defaults.
  const detint::removal::TCorrection c = detint::removal::Estimate(
      detint::removal::TRemovalKind::Additive, {p.white[0], p.white[1], p.white[2], p.black[0], p.black[1], p.black[2]},
      light, bits, {});
  // The branch not taken is discarded for this sample type, which matters because each raster
  // factory and accessor belongs to one depth.
  if constexpr (sizeof(Sample) == 1) {
    return c.RemoveFrom(TSampleRaster::FromSamples(w, h, bands, samples)).Samples8();
  } else {
    return c.RemoveFrom(TSampleRaster::FromSamples16(w, h, bands, samples)).Samples16();
  }
}

// Runs one depth and channel count twice: first into a separate buffer, then in place. The order
// matters, since the second run overwrites the source samples.
template <typename Sample>
void ExpectLayerPixels(int bands) {
  constexpr int bits = 8 * sizeof(Sample);
  const int w = 301, h = 77;  // odd sizes: no row is a multiple of a vector
  const std::vector<Sample> source = Noise<Sample>(static_cast<std::size_t>(w) * h * bands, bands + bits);
  // 257 is 65535 / 255, so an 8-bit level lands on the same fraction of the 16-bit scale: 230
  // becomes 59110 and 255 becomes 65535.
  const int scale = bits == 16 ? 257 : 1;
  const lib::Points points{{230 * scale, 220 * scale, 200 * scale}, {60 * scale, 50 * scale, 40 * scale}, bits};
  // The layer is given the sRGB light explicitly while the library call below names none, so
  // equality also requires the library's default light to act as sRGB.
  const std::vector<Sample> expected =
      LayerRemoval(points, bits, source, w, h, bands, detint::removal::DisplayLight(detint::tmSRGB, {}));

  std::vector<Sample> in = source, out(source.size());
  const lib::ImageView from{in.data(), static_cast<std::size_t>(w), static_cast<std::size_t>(h), bands, bits};
  // The copied view shares the layout of the input; only the data pointer is moved to the second
  // buffer.
  lib::ImageView to = from;
  to.data = out.data();
  const lib::Estimate e = lib::EstimateAdditive(points);
  lib::Remove(e, from, to);
  EXPECT_EQ(out, expected);
  // Shows that the input was only read, which the in-place run below relies on to start from the
  // same samples.
  EXPECT_EQ(in, source);
  lib::Remove(e, from, from);  // in place
  EXPECT_EQ(in, expected);
}

TEST(Library, RemovalGivesTheLayersPixels) {
  for (int bands : {3, 4}) {
    SCOPED_TRACE(bands);
    ExpectLayerPixels<std::uint8_t>(bands);
    ExpectLayerPixels<std::uint16_t>(bands);
  }
}

// Green level 0 fails to decode under a negative gamma; the error is the layer's, and the output
// stays as it was.
TEST(Library, FailingRemovalThrowsTheLayersErrorAndWritesNothing) {
  const int w = 4, h = 3;
  std::vector<std::uint8_t> in = Noise<std::uint8_t>(w * h * 3, 9);
  // Setting the lowest bit of every green sample rules out a green of 0, so the one placed below
  // is the only such sample.
  for (std::size_t k = 1; k < in.size(); k += 3) in[k] |= 1;
  // Index (2 * 4 + 1) * 3 + 1 = 28 is the green of the second pixel in the last row. Two whole
  // rows come before it, so a removal that wrote rows as it went would already have changed the
  // output.
  in[(2 * w + 1) * 3 + 1] = 0;
  const lib::Light light = lib::Light::Gamma({2.02334, -2, 1.970057}, {61.3, 147.26, 11.52});
  const lib::Points points{{230, 220, 200}, {60, 50, 40}, 8};
  std::string layerMessage;
  try {
    LayerRemoval(points, 8, in, w, h, 3,
                 detint::removal::DisplayLight(detint::tmMeasuredGamma, {2.02334, -2, 1.970057, 61.3, 147.26, 11.52}));
  } catch (const detint::Exception& e) {
    layerMessage = detint::Say(e.Text());  // as detint-cli says it, which the library's error carries
  }
  // An empty message would mean that the layer did not fail, and there would be nothing to compare
  // the library's error with.
  ASSERT_FALSE(layerMessage.empty());
  // The fill of 77 is a marker: any sample written before the failure would most likely differ
  // from it.
  std::vector<std::uint8_t> out(in.size(), 77);
  const lib::ImageView from{in.data(), w, h, 3, 8};
  const lib::ImageView to{out.data(), w, h, 3, 8};
  try {
    lib::Remove(lib::EstimateAdditive(points, light), from, to);
    FAIL() << "the removal did not fail";
  } catch (const lib::Error& e) {
    EXPECT_EQ(e.what(), layerMessage);
  }
  EXPECT_EQ(out, std::vector<std::uint8_t>(in.size(), 77));
}

TEST(Library, RefusesPicturesItCannotTake) {
  std::vector<std::uint8_t> buffer(4 * 5 * 4);
  struct Case {
    const char* name;
    lib::ImageView image;
  };
  // The buffer holds 80 bytes, enough for 4 x 5 pixels of four 8-bit channels, so the larger
  // shapes must be refused before any sample is read. In the last case the byte count, 3 * 2^80,
  // wraps to 0 in 64 bits, so a size check on the plain product would miss it.
  const Case cases[] = {
      {"no data", {nullptr, 4, 5, 3, 8}},
      {"no width", {buffer.data(), 0, 5, 3, 8}},
      {"no height", {buffer.data(), 4, 0, 3, 8}},
      {"2 channels", {buffer.data(), 4, 5, 2, 8}},
      {"5 channels", {buffer.data(), 4, 5, 5, 8}},
      {"12 bits", {buffer.data(), 4, 5, 3, 12}},
      {"too large", {buffer.data(), std::size_t{1} << 40, std::size_t{1} << 40, 3, 8}},
  };
  const lib::Estimate e = lib::EstimateAdditive({{230, 220, 200}, {60, 50, 40}, 8});
  const lib::ImageView good{buffer.data(), 4, 5, 3, 8};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(lib::Detect(c.image), std::invalid_argument);
    // Each bad view is tried on either side with a good one opposite, so input and output must
    // both be checked.
    EXPECT_THROW(lib::Remove(e, c.image, good), std::invalid_argument);
    EXPECT_THROW(lib::Remove(e, good, c.image), std::invalid_argument);
  }
  // An output that overlaps the input without being it.
  const lib::ImageView shifted{buffer.data() + 3, 4, 4, 3, 8};
  // This view covers bytes 0 to 47 and the shifted one bytes 3 to 50. Both fit in the buffer and
  // have the same shape, which leaves the overlap as the reason for refusal.
  const lib::ImageView first{buffer.data(), 4, 4, 3, 8};
  EXPECT_THROW(lib::Remove(e, first, shifted), std::invalid_argument);
  EXPECT_THROW(lib::Detect(good, 50), lib::Error);
}

// The samples of a picture file, whatever its depth.
std::vector<std::uint16_t> SamplesOf(const lib::Picture& p) {
  // 8-bit samples are widened without scaling: 200 stays 200 and does not become 51400.
  if (p.bits == 16) return p.samples16;
  return {p.samples8.begin(), p.samples8.end()};
}

// Robust points, their estimate and its removal give the samples detint-cli writes with
// --detect robust: the 8-bit picture's means kept as 16-bit samples for an 8-bit estimate.
TEST(Library, RobustRemovalGivesDetintClisSamples) {
  const detint::test::TTempDir dir;
  // Each entry states one light twice, as a library object and as file options. The two must be
  // changed together, or the comparison is between different models.
  const std::pair<lib::Light, std::vector<lib::FileOption>> lights[] = {
      {lib::Light::Srgb(), {{"model", "srgb"}}},
      {lib::Light::Gamma({2.02334, 2.126775, 1.970057}, {61.3, 147.26, 11.52}),
       {{"model", "gamma"}, {"gamma", "2.02334,2.126775,1.970057"}, {"max", "61.3,147.26,11.52"}}},
  };
  struct Case {
    std::string path;
    lib::Area white, black;  // as detint-cli reports them
  };
  const Case cases[] = {
      {DETINT_LIBRARY_DATA "/tinted.png", {28, 14, 8, 8}, {0, 0, 8, 8}},     // 8-bit RGB
      {DETINT_LIBRARY_DATA "/tinted16a.png", {28, 14, 8, 8}, {0, 0, 8, 8}},  // 16-bit RGBA
      {DETINT_DATA_DIR "/photos/sunset.jpg", {164, 98, 8, 8}, {234, 244, 8, 8}},
  };
  for (const auto& [path, whiteArea, blackArea] : cases) {
    lib::Picture picture = lib::ReadPicture(path);
    // Detection runs once per picture, and its points serve every light and removal kind below.
    const lib::Points points = lib::Detect(picture.View(), 0, lib::Detection::Robust);
    EXPECT_EQ(points.bits, 16);
    EXPECT_EQ(points.PictureBits(), picture.bits);
    EXPECT_EQ(points.whiteArea, whiteArea);
    EXPECT_EQ(points.blackArea, blackArea);
    for (const auto& [light, lightOptions] : lights) {
      for (lib::Removal kind : {lib::Removal::Additive, lib::Removal::Multiplicative}) {
        SCOPED_TRACE(path + (kind == lib::Removal::Additive ? " additive " : " multiplicative ") + light.Name());
        std::vector<lib::FileOption> options = lightOptions;
        options.push_back({"detect", "robust"});
        options.push_back({"force", std::nullopt});
        // Every pass writes to this same path, so the result has to be read back before the next
        // pass. PNG is lossless, which allows an exact comparison even for the JPEG source.
        const std::string out = dir / "cli.png";
        lib::CorrectFile(kind, path, out, options);
        const lib::Estimate e = lib::EstimateRemoval(kind, points, light);
        // The picture is read afresh because the removal works in place; reusing one would correct
        // it again on each pass.
        lib::Picture corrected = lib::ReadPicture(path);
        lib::Remove(e, corrected.View(), corrected.View());
        EXPECT_EQ(SamplesOf(corrected), SamplesOf(lib::ReadPicture(out)));
      }
    }
  }
}

// Points of a depth they cannot be for, and pictures robust detection cannot take.
TEST(Library, RobustDetectionRefusesWhatDetintCliRefuses) {
  // 8-bit points for a 16-bit picture are refused, though 16-bit points for an 8-bit picture are
  // what robust detection returns above.
  EXPECT_THROW(lib::EstimateAdditive({{230, 220, 200}, {60, 50, 40}, 8, 16}), std::invalid_argument);
  EXPECT_THROW(lib::EstimateAdditive({{230, 220, 200}, {60, 50, 40}, 16, 12}), std::invalid_argument);
  // Level 100 is away from both ends of the scale, so no pixel of the flat picture counts as
  // clipped, while every pixel of the dark one does.
  std::vector<std::uint8_t> flat(40 * 40 * 3, 100), dark(40 * 40 * 3, 0);
  struct Case {
    const char* name;
    lib::ImageView image;
    double clip;
    const char* message;
  };
  // 40 x 7 is 280 pixels, more than the 64 of an area, yet it is refused: each side must reach 8.
  const Case cases[] = {
      {"1 x 1",
       {flat.data(), 1, 1, 3, 8},
       0,
       "the picture is 1 x 1 pixels, smaller than the 8 x 8 area robust detection averages"},
      {"too small",
       {flat.data(), 40, 7, 3, 8},
       0,
       "the picture is 40 x 7 pixels, smaller than the 8 x 8 area robust detection averages"},
      {"all clipped",
       {dark.data(), 40, 40, 3, 8},
       0,
       "no 8 x 8 area of the picture has half its pixels unclipped (0 or full scale in a channel)"},
      {"clip", {flat.data(), 40, 40, 3, 8}, 1, "--clip does not apply: --detect robust chooses its own areas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      lib::Detect(c.image, c.clip, lib::Detection::Robust);
      // This failure does not end the test, so the remaining cases still run.
      ADD_FAILURE() << "detected";
    } catch (const lib::Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Library, CorrectFileThrowsDetintClisMessages) {
  try {
    // The output folder is not expected to exist, so getting the message about the model shows
    // that options are checked before the output is opened.
    lib::CorrectFile(lib::Removal::Additive, DETINT_LIBRARY_DATA "/tinted.png", "/nonexistent/out.png",
                     {{"model", "bright"}});
    FAIL() << "the option was taken";
  } catch (const lib::Error& e) {
    EXPECT_STREQ(e.what(), "--model is auto, profile, srgb or gamma, not \"bright\"");
  }
  EXPECT_THROW(lib::CorrectFile(lib::Removal::Additive, DETINT_LIBRARY_DATA "/tinted.png", "out.png", {{"jobs", "2"}}),
               lib::Error);
}

}  // namespace
