// Tests of the fit to patches on pictures: a ColorChecker rendered from its reference under a known
// overlay or filter, with noise and spoiled patches, fitted as detint-cli fits it; and the command
// line's fit, its reports, presets and refusals end to end.
#include "cli/fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <vips/vips8>

#include "cli/options.h"
#include "cli/settings.h"
#include "cli_harness.h"
#include "formats/chart/cgats.h"
#include "icc/chart_colours.h"
#include "removal/colour_rows.h"
#include "removal/robust_mean.h"

namespace detint {
namespace {

// Debian's argyll-ref package, read where it is installed and never copied in.
constexpr const char* kColorChecker = "/usr/share/color/argyll/ref/ColorChecker.cie";
// The picture is 256 x 176: six by four cells of 40 pixels with a margin of 8 on each side.
// kChartAt states the same rectangle as left, top, width and height, so it has to change together
// with these numbers.
constexpr int kCell = 40, kLeft = 8, kTop = 8, kWidth = 6 * kCell + 16, kHeight = 4 * kCell + 16;
const std::string kChartAt = "8,8,240,160";

// The sRGB transfer curve and its inverse, on values scaled to 0..1. Casts are laid on decoded
// light and samples are stored encoded, so each rendered value passes through both.
double Decode(double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); }
double Encode(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

// What lies over the chart, in linear light.
struct TCast {
  // Chooses which formula the methods below use, and so how share and colour are to be read.
  bool additive;
  double share;     // additive: the share of the source's light that passes (T / 100)
  TVector3 colour;  // additive: the overlay's light; multiplicative: the light white becomes
  // An overlay mixes its own light in: under kOverlay a white of 1 gives 0.7 * 1 + 0.3 * 0.6 =
  // 0.88 in red, and black still gives 0.18. A filter only scales, so a channel without light
  // stays at exactly 0.
  TVector3 Apply(const TVector3& x) const {
    TVector3 y{};
    for (int c = 0; c < 3; ++c) y[c] = additive ? share * x[c] + (1 - share) * colour[c] : colour[c] * x[c];
    return y;
  }
  // In percent. A filter is as transparent as its darkest channel, capped at 1: kFilter gives
  // min(0.9, 0.7, 0.5), so 50, while kOverlay gives 70.
  double Transparency() const { return 100 * (additive ? share : std::min({colour[0], colour[1], colour[2], 1.0})); }
  // The colour's levels as the estimate gives them.
  TVector3 Levels() const {
    // A filter has no overlay colour of its own, so one is derived: the colour that, mixed over
    // white at transparency t, gives the filtered white. For kFilter t is 0.5 and red is (0.9 -
    // 0.5) / 0.5 = 0.8, green 0.4 and blue 0, about levels 231, 170 and 0. A filter with t = 1
    // would divide by zero; neither cast below has one.
    TVector3 l{};
    const double t = Transparency() / 100;
    for (int c = 0; c < 3; ++c) l[c] = 255 * Encode(additive ? colour[c] : (colour[c] - t) / (1 - t));
    return l;
  }
};

const TCast kOverlay{true, 0.7, {0.6, 0.3, 0.1}};
// The share of 0 is only a filler, since a filter's formulas do not read it.
const TCast kFilter{false, 0, {0.9, 0.7, 0.5}};

// The chart's patches as linear sRGB light, in the file's order. Index k here is patch k + 1 in
// the reports, and both the renderer and the expected values start from this list.
std::vector<TVector3> ChartLight() {
  std::ifstream in(kColorChecker, std::ios::binary);
  // A non-fatal check, because GoogleTest's ASSERT macros return without a value and cannot stand
  // in a function that returns one. The reading below therefore goes on even after a failure.
  EXPECT_TRUE(in) << kColorChecker << " is missing: scripts/setup.sh installs argyll-ref";
  std::stringstream text;
  text << in.rdbuf();
  const formats::TChartReference chart = formats::ReadChartReference(text.str(), "ColorChecker.cie");
  std::vector<TVector3> lab;
  for (const auto& p : chart.patches) lab.push_back({p.value[0], p.value[1], p.value[2]});
  std::vector<TVector3> light = icc::EncodedRgb(lab, true, {});
  // EncodedRgb gives encoded values, while casts apply to light, so they are decoded in place.
  for (TVector3& x : light)
    for (double& v : x) v = Decode(v);
  return light;
}

// The spoiled patches, numbered from 1 in the file's order (A01..D06).
constexpr int kDusty = 3, kStickered = 8, kReflecting = 14;

// RGB samples of the chart under the cast, noise of one level, and the three spoils if asked.
std::vector<std::uint16_t> RenderChart(const TCast& cast, int top, bool spoil, unsigned seed) {
  const std::vector<TVector3> chart = ChartLight();
  std::mt19937 random(seed);
  // The deviation is one 8-bit level at either depth: 1 for a top of 255, and 257 for a top of
  // 65535. One set of tolerances can thus serve both.
  std::normal_distribution<double> noise(0, top / 255.0);
  std::vector<std::uint16_t> samples(std::size_t{kWidth} * kHeight * 3);
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      TVector3 x{0.2, 0.2, 0.2};  // the card around the patches
      // Integer division truncates towards zero, so pixels in the left and top margins also come
      // out as column 0 or row 0: (7 - 8) / 40 is 0. That is why inside tests i and j themselves
      // as well as the upper bounds.
      const int column = (i - kLeft) / kCell, row = (j - kTop) / kCell;
      const bool inside = i >= kLeft && j >= kTop && column < 6 && row < 4;
      // Numbered row by row from 1: row 1, column 1 gives 1 * 6 + 1 + 1 = 8, which is B02. Zero
      // marks the card, so no spoil can match it.
      const int patch = inside ? row * 6 + column + 1 : 0;
      if (inside) x = chart[static_cast<std::size_t>(patch - 1)];
      TVector3 y = cast.Apply(x);
      // The spoils come after the cast, so they are light that the cast does not explain. The
      // sticker replaces the colour outright, and the reflection adds 0.2 to each channel up to
      // full light.
      if (spoil && patch == kStickered) y = {0.6, 0.05, 0.5};
      if (spoil && patch == kReflecting)
        for (double& v : y) v = std::min(1.0, v + 0.2);
      // Dust over a fifth of the measured middle: four of its twenty rows.
      const int ci = (i - kLeft) % kCell, cj = (j - kTop) % kCell;
      if (spoil && patch == kDusty && ci >= 10 && ci < 30 && cj >= 10 && cj < 14) y = {0.01, 0.01, 0.01};
      for (int c = 0; c < 3; ++c) {
        // One draw is made for each sample whether or not it is spoiled, so a seed gives the same
        // noise with and without spoils. The standard fixes the sequence of mt19937 but not the
        // method of normal_distribution, so exact samples may differ between standard libraries.
        const double s = std::round(Encode(y[c]) * top + noise(random));
        // Clamped while still a double, because converting a negative or too large value to an
        // unsigned integer is undefined. The clamp also piles the noise of a channel without light
        // up at level 0.
        samples[(std::size_t{static_cast<unsigned>(j)} * kWidth + i) * 3 + c] =
            static_cast<std::uint16_t>(std::clamp(s, 0.0, static_cast<double>(top)));
      }
    }
  }
  return samples;
}

// Any top other than 65535 is stored as 8 bits. The narrowing keeps the values only because
// RenderChart has already clamped them to a top of 255.
formats::TPicture Picture(const std::vector<std::uint16_t>& samples, int top) {
  if (top == 65535) return formats::TSampleRaster::FromSamples16(kWidth, kHeight, 3, samples);
  return formats::TSampleRaster::FromSamples(kWidth, kHeight, 3,
                                             std::vector<std::uint8_t>(samples.begin(), samples.end()));
}

// Settings go through the real argument parser, so the tests get the same defaults and checks as a
// command line. The tests hand their picture to FitAndEstimate themselves.
cli::TSettings ChartSettings(const char* command) {
  return cli::Settle(cli::ParseArguments(
      {command, "in.png", "out.png", "--model", "srgb", "--chart", kColorChecker, "--chart-at", kChartAt}));
}

// Each case lays a known cast, fits both models to the picture and compares the result with what
// was laid. The unspoiled cases guard the other side: noise alone must not get a patch left out.
TEST(ChartFit, FindsTheLaidCastAndTheSpoiledPatches) {
  struct Case {
    const char* name;
    TCast cast;
    int top;
    bool spoil;
  };
  const Case cases[] = {
      {"overlay, 8 bits", kOverlay, 255, true},
      {"filter, 8 bits", kFilter, 255, true},
      {"overlay, 16 bits", kOverlay, 65535, true},
      {"filter, 16 bits", kFilter, 65535, true},
      {"overlay, nothing spoiled", kOverlay, 255, false},
      {"filter, nothing spoiled", kFilter, 65535, false},
      {"overlay, nothing spoiled, 16 bits", kOverlay, 65535, false},
      {"filter, nothing spoiled, 8 bits", kFilter, 255, false},
  };
  const removal::TLight light = removal::DisplayLight(tmSRGB, {});
  const std::vector<TVector3> chart = ChartLight();
  std::size_t outOfGamut = 0;
  // An exact comparison with 0 works because Decode(0) is 0. The clipping expectations below rest
  // on exactly one patch having such a channel, so a different reference file fails here first.
  for (const TVector3& x : chart) outOfGamut += std::min({x[0], x[1], x[2]}) == 0;
  EXPECT_EQ(outOfGamut, 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const formats::TPicture picture = Picture(RenderChart(c.cast, c.top, c.spoil, 11), c.top);
    const cli::TSettings settings = ChartSettings("fit");
    cli::TOutcome outcome;
    outcome.depth = picture.BitsPerSample();
    // The fit command yields no correction, only the outcome's report; the next test uses the
    // model commands, which do yield one.
    EXPECT_FALSE(cli::FitAndEstimate(settings, picture, light, outcome));
    // Fatal, as the optionals are dereferenced next. A failure here ends the whole test, so the
    // remaining cases do not run.
    ASSERT_TRUE(outcome.fit);
    const TCastFit& fit = outcome.fit->fit;
    ASSERT_TRUE(fit.additive && fit.multiplicative && fit.better);
    const TFitModel laid = c.cast.additive ? TFitModel::Additive : TFitModel::Multiplicative;
    EXPECT_EQ(*fit.better, laid);
    // Only the model of the laid cast is compared with the truth. The other one has to exist and
    // to be judged worse, but its numbers are not checked.
    const TModelFit& model = c.cast.additive ? *fit.additive : *fit.multiplicative;
    const removal::TFittedEstimate& estimate = c.cast.additive ? *outcome.fit->additive : *outcome.fit->multiplicative;
    // The tolerance is relative, 0.2 percent of the value: 0.14 points for the overlay's 70 and
    // 0.1 for the filter's 50.
    EXPECT_NEAR(estimate.transparency, c.cast.Transparency(), 0.002 * c.cast.Transparency());
    const TVector3 levels = c.cast.Levels();
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(estimate.colour[ch], levels[ch], 1.0) << "channel " << ch;
    for (std::size_t k = 0; k < model.patches.size(); ++k) {
      const int number = static_cast<int>(k) + 1;
      const bool spoiled = c.spoil && (number == kDusty || number == kStickered || number == kReflecting);
      EXPECT_EQ(model.patches[k].leftOut != TLeftOut::Kept, spoiled) << "patch " << number;
      // A reference beyond sRGB's gamut has a channel of no light (the cyan's red), which a filter
      // keeps at level 0: it is clipped across the patch and only the other channels count.
      const bool clipped = !c.cast.additive && std::min({chart[k][0], chart[k][1], chart[k][2]}) == 0;
      // Whole arrays are compared, so a channel wrongly marked as clipped fails too. Under the
      // overlay no clipping is expected even for the cyan, whose empty red is lifted to 0.3 * 0.6
      // = 0.18.
      const std::array<bool, 3> red{true, false, false}, none{};
      EXPECT_EQ(outcome.fit->measured[k].clipped, clipped ? red : none) << "patch " << number;
      if (clipped) {
        // Clipping in one channel must not cost the patch its pixels or its place in the fit. The
        // clipped channel adds a residual of exactly 0, and the other two still have to agree
        // within a level.
        EXPECT_LT(outcome.fit->measured[k].leftOut, 0.05);
        EXPECT_EQ(model.patches[k].residual[0], 0);
        EXPECT_LT(model.patches[k].levels, 1);
      }
    }
    if (c.spoil) {
      // The dust has to be noticed by the share of pixels dropped from the mean, not by a
      // residual: with the dust dropped, the mean itself may fit well.
      EXPECT_EQ(model.patches[kDusty - 1].leftOut, TLeftOut::Share);
    }
  }
}

// The chart corrected with the fitted estimate: its neutral patches (D01..D06) come back to their
// reference, within a CIEDE2000 of 1 on average.
TEST(ChartFit, TheCorrectedNeutralsMatchTheReference) {
  const std::vector<TVector3> chart = ChartLight();
  const removal::TLight light = removal::DisplayLight(tmSRGB, {});
  for (const TCast& cast : {kOverlay, kFilter}) {
    SCOPED_TRACE(cast.additive ? "overlay" : "filter");
    // The command names the model to correct with, so the fit returns a correction built from that
    // model.
    const cli::TSettings settings = ChartSettings(cast.additive ? "additive" : "multiplicative");
    formats::TPicture picture = Picture(RenderChart(cast, 255, true, 5), 255);
    cli::TOutcome outcome;
    const std::optional<removal::TCorrection> correction = cli::FitAndEstimate(settings, picture, light, outcome);
    ASSERT_TRUE(correction);
    // The picture is moved into the correction and must not be read afterwards; it is rendered
    // anew for each cast.
    const formats::TPicture corrected = correction->Corrected(std::move(picture));
    const removal::TColourRows rows(corrected);
    double sum = 0;
    // Zero-based indices of the last row. For k = 18 the column is 0 and the row 3, so the square
    // measured below starts at 8 + 0 + 10 = 18 across and 8 + 120 + 10 = 138 down.
    for (int k = 18; k < 24; ++k) {
      const int column = k % 6, row = k / 6;
      const removal::TRobustMean mean =
          removal::RobustMean(rows, {kLeft + column * kCell + 10, kTop + row * kCell + 10, 20, 20});
      TVector3 rgb{};
      // The mean is in 8-bit levels, so it is scaled to 0..1 and decoded before the Lab
      // conversion, which the reference light goes through in the same way.
      for (int c = 0; c < 3; ++c) rgb[c] = Decode(static_cast<double>(mean.mean[c]) / 255);
      sum += DeltaE2000(LabOfRgb(rgb, kSrgbToXyz), LabOfRgb(chart[static_cast<std::size_t>(k)], kSrgbToXyz));
    }
    // The limit is on the average of the six, so a single patch may lie beyond 1.
    EXPECT_LT(sum / 6, 1.0);
  }
}

using Result = test::TCliResult;

// Runs the command line on pictures written into the test's own folder, so the tests below see
// only exit status, printed text and files.
class FitCli : public test::TCliTest {
 protected:
  // The chart under the cast (the overlay unless said), spoiled, as an 8-bit PNG.
  std::string ChartPng(const TCast& cast = kOverlay) const {
    // The seed is fixed, so each call with the same cast writes the same picture. The name is
    // fixed too: a second call in one test replaces the first file.
    const std::vector<std::uint16_t> samples = RenderChart(cast, 255, true, 3);
    return Png(std::vector<std::uint8_t>(samples.begin(), samples.end()), kWidth, kHeight, "chart.png");
  }
  // Expects interleaved RGB, width * height * 3 bytes.
  std::string Png(std::vector<std::uint8_t> bytes, int width, int height, const std::string& name) const {
    const std::string path = Path(name);
    // libvips wraps this memory without copying it, so the bytes must live until the file is
    // written; the by-value parameter sees to that. The copy tags the three bands as sRGB.
    vips::VImage::new_from_memory(bytes.data(), bytes.size(), width, height, 3, VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .write_to_file(path.c_str());
    return path;
  }
};

TEST_F(FitCli, ReportsBothModelsInTextAndJson) {
  const std::string in = ChartPng();
  const Result text = Run({"fit", in, "--chart", kColorChecker, "--chart-at", kChartAt});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("  better        additive: RMS "), std::string::npos) << text.out;
  // The place is the corner of the measured middle, not of the cell: A03 is in column 2, so 8 + 2
  // * 40 + 10 = 98 across and 8 + 10 = 18 down.
  EXPECT_NE(text.out.find("left out: patch 3 (A03 at 98,18), its mean left out too many pixels"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("left out: patch 8 (B02 at 58,58), its residual is beyond the rule"), std::string::npos);
  EXPECT_NE(text.out.find("white point   "), std::string::npos);
  EXPECT_NE(text.out.find(" (fitted)"), std::string::npos);

  // A model the patches cannot determine says what is missing; the other is still fitted.
  const Result one = Run({"fit", in, "--patch", "20,20,16,16=white", "--patch", "60,20,16,16=neutral"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_NE(one.out.find("  additive      cannot be fitted: the patches of known colour are all one colour"),
            std::string::npos)
      << one.out;
  EXPECT_NE(one.out.find("  multiplicative transparency "), std::string::npos);

  const Result json = Run({"fit", in, "--chart", kColorChecker, "--chart-at", kChartAt, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  // fit writes no picture, so its JSON must not name an output.
  EXPECT_EQ(json.out.find("\"output\""), std::string::npos);
  EXPECT_NE(json.out.find("\"command\":\"fit\""), std::string::npos);
  EXPECT_NE(json.out.find("\"left_out\":[3,8,14]"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"better\":\"additive\""), std::string::npos);
  EXPECT_NE(json.out.find("{\"number\":1,\"name\":\"A01\",\"area\":[18,18,20,20],\"kind\":\"colour\",\"measured\":["),
            std::string::npos);
  // The JSON is one line with a single newline at its end, so that a reader can take it line by
  // line.
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);
}

TEST_F(FitCli, NamesTheChannelsClippedAcrossAPatch) {
  // Under the filter the chart's cyan (patch 18, C06) is clipped in red: it counts on green and blue.
  const std::string chart = ChartPng(kFilter);
  const Result json = Run({"fit", chart, "--chart", kColorChecker, "--chart-at", kChartAt, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::size_t cyan = json.out.find("{\"number\":18,\"name\":\"C06\"");
  ASSERT_NE(cyan, std::string::npos) << json.out;
  // Cut down to the one patch's object, so that a match in another patch cannot satisfy the checks
  // below.
  const std::string cyanJson = json.out.substr(cyan, json.out.find("{\"number\":19") - cyan);
  EXPECT_NE(cyanJson.find(",\"clipped\":[\"red\"],"), std::string::npos) << cyanJson;
  EXPECT_NE(cyanJson.find("\"residual\":[0.0000,"), std::string::npos) << cyanJson;
  EXPECT_EQ(cyanJson.find("\"left_out\":true"), std::string::npos) << cyanJson;
  // A cheap check that the arrays, some of them nested, are all closed.
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '['), std::count(json.out.begin(), json.out.end(), ']'));
  EXPECT_NE(json.out.find("\"multiplicative\":{\"transparency\""), std::string::npos);
  // Searched from the multiplicative model onwards, so that a list printed before it cannot pass
  // for this one. Patch 18 is absent from the list although its red is clipped.
  const std::string ends = json.out.substr(json.out.find("\"multiplicative\":{\"transparency\""));
  EXPECT_NE(ends.find("\"left_out\":[3,8,14]"), std::string::npos) << ends;
  const Result text = Run({"fit", chart, "--chart", kColorChecker, "--chart-at", kChartAt});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find(" % of pixels left out, clipped in red; additive "), std::string::npos) << text.out;

  // A white blown out to full scale is clipped in every channel and left out for it; the grey
  // levels beside it still fit.
  std::vector<std::uint8_t> bytes;
  for (int j = 0; j < 16; ++j) {
    // Four vertical bands, each 16 pixels wide, with the value repeated for all three channels:
    // column 20 gives index 1 and so grey 60. The patches below cover one band each.
    for (int i = 0; i < 64; ++i) bytes.insert(bytes.end(), 3, std::array<std::uint8_t, 4>{255, 60, 120, 200}[i / 16]);
  }
  const std::string blown = Png(bytes, 64, 16, "blown.png");
  const std::vector<std::string> patches{"--patch", "0,0,16,16=white", "--patch", "16,0,16,16=60",
                                         "--patch", "32,0,16,16=120",  "--patch", "48,0,16,16=200"};
  std::vector<std::string> args{"fit", blown};
  args.insert(args.end(), patches.begin(), patches.end());
  const Result white = Run(args);
  ASSERT_EQ(white.status, 0) << white.err;
  EXPECT_NE(white.out.find("left out: patch 1 (at 0,0), it is clipped in every channel"), std::string::npos)
      << white.out;
  EXPECT_NE(white.out.find("clipped in red, green, blue;"), std::string::npos) << white.out;
  // The three greys have exactly the levels stated for them, so the fit through them leaves no
  // residual once the white is out.
  EXPECT_NE(white.out.find("RMS 0.000 levels"), std::string::npos) << white.out;
  args.push_back("--json");
  const Result whiteJson = Run(args);
  ASSERT_EQ(whiteJson.status, 0) << whiteJson.err;
  EXPECT_NE(whiteJson.out.find("\"clipped\":[\"red\",\"green\",\"blue\"]"), std::string::npos) << whiteJson.out;
  EXPECT_NE(whiteJson.out.find("\"left_out\":true,\"why\":\"clipped\""), std::string::npos);
  // A patch without clipping still carries the key, with an empty list.
  EXPECT_NE(whiteJson.out.find("\"left_out_share\":0.000000,\"clipped\":[],"), std::string::npos);
}

TEST_F(FitCli, CorrectsFromTheFitAndKeepsItInThePreset) {
  const std::string in = ChartPng();
  // The typed patch lies in the 8-pixel margin, on the card, which is the same grey in all
  // channels and so really neutral before the cast. It shows that single patches and a chart can
  // be given together.
  const Result fitted = Run({"additive", in, Path("out.png"), "--chart", kColorChecker, "--chart-at", kChartAt,
                             "--patch", "0,0,6,6=neutral", "--save-preset", Path("p.preset"), "--json"});
  ASSERT_EQ(fitted.status, 0) << fitted.err;
  EXPECT_NE(fitted.out.find("\"transparency\":70,"), std::string::npos) << fitted.out;
  EXPECT_NE(fitted.out.find("\"used\":\"additive\""), std::string::npos);
  const std::string preset = test::ReadText(Path("p.preset"));
  // The preset keeps both the fitted points and the patches they came from: the points serve a
  // later correction, the patches a later fit. The two runs below use one each.
  EXPECT_NE(preset.find("fit white = "), std::string::npos) << preset;
  EXPECT_NE(preset.find("patch = 0,0,6,6=neutral\n"), std::string::npos);
  EXPECT_NE(preset.find(std::string("chart = ") + kColorChecker + "\nchart at = " + kChartAt + "\n"),
            std::string::npos);

  // The preset's fitted points correct another picture as they are, byte for byte the same.
  const Result again = Run({"additive", in, Path("again.png"), "--preset", Path("p.preset"), "--json"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(test::ReadBytes(Path("again.png")), test::ReadBytes(Path("out.png")));
  // No fit in the report shows that the stored points were used and not fitted again.
  EXPECT_EQ(again.out.find("\"fit\""), std::string::npos);
  // fit fits the preset's patches again.
  const Result refit = Run({"fit", in, "--preset", Path("p.preset")});
  EXPECT_EQ(refit.status, 0) << refit.err;
  // The typed patch is number 1, ahead of the chart's own patches.
  EXPECT_NE(refit.out.find("  patch 1       0,0,6,6 neutral: measured "), std::string::npos) << refit.out;
}

// Each case pairs a faulty command line with its exit status and the part of the message that
// tells the user where the fault is.
TEST_F(FitCli, RefusesBadPatchesBeforeAnyWork) {
  const std::string in = ChartPng();
  std::ofstream(Path("empty.txt")) << "# nothing yet\n";
  // The fault is on the third line, and the case below expects that number, so comment lines
  // count.
  std::ofstream(Path("bad.txt")) << "# two patches\n0,0,10,10=white\n5,5,10,10=nothing\n";
  std::ofstream(Path("bad.cie"))
      << "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A\nEND_DATA_FORMAT\nBEGIN_DATA\nA01 50 "
         "1\nEND_DATA\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // Some cases sit right at a limit. The overlapping patches share the single pixel 9,9. The tiny
  // chart gives cells 20 / 6, about 3.3 pixels wide, though 5 tall. The patch outside ends at 250
  // + 10 = 260 in a picture 256 wide. Only the undetermined fit expects status 1, as its arguments
  // are valid and the fit itself fails.
  const Case cases[] = {
      {"patches and typed points",
       {"additive", in, Path("o.png"), "--patch", "0,0,4,4=white", "--white", "1,2,3"},
       2,
       "--white does not apply: the points come from the fit to the patches"},
      {"fit without patches", {"fit", in}, 2, "fit needs patches"},
      {"chart without place", {"fit", in, "--chart", kColorChecker}, 2, "--chart needs --chart-at"},
      {"file line",
       {"fit", in, "--patches", Path("bad.txt")},
       2,
       "bad.txt:3: a level of the kind is not a whole number 0..255"},
      {"cgats line",
       {"fit", in, "--chart", Path("bad.cie"), "--chart-at", kChartAt},
       2,
       "bad.cie:2: the data format has neither LAB_L, LAB_A, LAB_B nor XYZ_X, XYZ_Y, XYZ_Z fields"},
      {"overlap",
       {"fit", in, "--patch", "0,0,10,10=white", "--patch", "9,9,2,2=black"},
       2,
       "--patch: patch 2 (9,9,2,2=black) overlaps patch 1 (0,0,10,10=white)"},
      {"zero size", {"fit", in, "--patch", "0,0,0,10=white"}, 2, "--patch: the patch has zero size"},
      {"empty file", {"additive", in, Path("o.png"), "--patches", Path("empty.txt")}, 2, "empty.txt holds no patch"},
      {"folder", {"additive", in, Path("o.png"), "--patches", dir_.string()}, 2, "is not a regular file"},
      {"tiny chart",
       {"fit", in, "--chart", kColorChecker, "--chart-at", "0,0,20,20"},
       2,
       "leave cells smaller than 4 x 4 pixels"},
      {"outside",
       {"additive", in, Path("o.png"), "--patch", "250,0,10,10=white", "--patch", "0,0,4,4=black"},
       2,
       "chart.png: --patch: patch 1 (250,0,10,10=white) does not lie inside the picture of 256 x 176 pixels"},
      {"undetermined",
       {"additive", in, Path("o.png"), "--patch", "0,0,4,4=white"},
       1,
       "the patches of known colour are all one colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A refused run must not leave an output file behind, not even a partial one. The cases share
    // one name, so a file left by an earlier case would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(Path("o.png")));
  }
  // Standard input is read once: a patch outside it fails the picture when it is read.
  const Result stream = Run({"fit", "-", "--patch", "250,0,10,10=white", "--patch", "0,0,4,4=black"}, in);
  // The same patches in a named file give status 2 above. Here the status is 1, and the message
  // names the picture as a dash.
  EXPECT_EQ(stream.status, 1);
  EXPECT_NE(stream.err.find("-: --patch: patch 1 (250,0,10,10=white) does not lie inside the picture of 256 x 176"),
            std::string::npos)
      << stream.err;
}

}  // namespace
}  // namespace detint
