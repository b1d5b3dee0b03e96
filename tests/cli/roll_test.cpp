// End-to-end tests of a roll: JPEG frames of different content under one overlay or filter, a few
// under another, corrected with one pooled estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include <vips/vips8>

#include "cli_harness.h"
#include "colour/additive.h"
#include "colour/multiplicative.h"
#include "files.h"
#include "formats/vips/vips_client.h"

namespace detint {
namespace {

namespace fs = std::filesystem;
using Result = test::TCliResult;
using vips::VImage;

// The sRGB transfer curve from a level of 0 to 255 to linear light. Level 10 is 0.0392 and takes
// the straight part, giving 0.00304, while level 11 is 0.0431 and takes the power part.
double Decode(int level) {
  const double v = level / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The inverse of Decode, rounded to the nearest level. Light outside 0 to 1 is clamped first, so
// the result stays within 0 to 255.
int Encode(double light) {
  light = std::clamp(light, 0.0, 1.0);
  const double v = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
  return static_cast<int>(std::nearbyint(v * 255));
}

// A cast in linear light: an overlay (T percent, colour light) or a filter (t, filter colour light).
struct TCast {
  // Chooses the formula in Cover. An overlay adds light of its own, so it lifts black, while a
  // filter scales the source and leaves black at 0.
  bool additive;
  double T;
  double colour[3];
  // k is the channel and source its linear light. With T 80 and colour 0.50, an overlay turns
  // black into 0.2 * 0.5 = 0.1, which encodes to level 89, and white into 0.8 + 0.1 = 0.9. A
  // filter with T 55 and colour 0.90 multiplies the source by 0.55 + 0.45 * 0.9 = 0.955.
  double Cover(int k, double source) const {
    const double t = T / 100;
    return additive ? t * source + (1 - t) * colour[k] : source * (t + (1 - t) * colour[k]);
  }
};

// The numbers the JSON line of a picture gives for key, in order: a number or a list of numbers.
std::vector<double> Numbers(const std::string& line, const std::string& key) {
  // The opening quote belongs to the mark, so that a search for white does not stop at own_white.
  const std::string mark = "\"" + key + "\":";
  const std::size_t at = line.find(mark);
  // A missing key gives an empty list, as an empty JSON list does, so callers that index the
  // result rely on the key being there.
  if (at == std::string::npos) return {};
  std::size_t from = at + mark.size();
  const bool list = line[from] == '[';
  if (list) ++from;
  // The run of number characters ends at the closing bracket, or at the quote of the next key for
  // a single number, which may leave a trailing comma that the split drops. If nothing follows,
  // end is npos and substr stops at the end of the line.
  const std::size_t end = line.find_first_not_of("-0123456789.,", from);
  std::vector<double> values;
  std::stringstream s(line.substr(from, end - from));
  for (std::string item; std::getline(s, item, ',');) {
    values.push_back(std::stod(item));
    if (!list) break;
  }
  return values;
}

// The text with every place holding from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, since an empty one is found at
  // every place and the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A final line break adds no empty entry, so the number of entries is the number of lines printed
// and can be checked exactly.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// Takes a copy because it sorts. An even count averages the two middle values: 18 usual frames
// give the mean of the ninth and tenth. The list must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Frame draws one picture, Frames a whole roll of them, and RunRoll corrects them into a directory
// of its own under the test's path. The tests then read the JSON lines and compare output files
// byte for byte.
class Roll : public test::TCliTest {
 protected:
  // The base fixture is set up first. libvips has to be started here because Frame calls it
  // directly to write the JPEGs.
  void SetUp() override {
    TCliTest::SetUp();
    formats::StartVipsModule();
  }

  // Frame k: a white and a black card beside smooth content of its own, under cast, as a JPEG.
  // The cards fill whole blocks of the JPEG's chroma, so that its ringing stays off them.
  std::string Frame(int k, const TCast& cast) const {
    const int width = 64, height = 48;
    // Samples go in row by row, three bytes a pixel, which is the layout new_from_memory expects,
    // so the outer loop runs over the rows.
    std::vector<std::uint8_t> bytes;
    for (int j = 0; j < height; ++j) {
      for (int i = 0; i < width; ++i) {
        int level[3];
        if (i < 16 && j < 16) {
          level[0] = level[1] = level[2] = 255;
        } else if (i < 16 && j >= height - 16) {
          level[0] = level[1] = level[2] = 0;
        } else {
          // The content swings between 50 and 190, inside the cards' 0 and 255, so the cards
          // supply the extremes. The phase and the horizontal frequency depend on k, which makes
          // the frames differ while the cast stays the same.
          for (int c = 0; c < 3; ++c) {
            const double phase = 0.7 * k + 2.1 * c;
            level[c] = static_cast<int>(120 + 70 * std::sin(phase + i * 0.05 * (1 + k % 3)) * std::cos(j * 0.04 + c));
          }
        }
        for (int c = 0; c < 3; ++c) {
          // A grain of up to 3 levels that differs from frame to frame, so their extremes differ too.
          const unsigned hash = (static_cast<unsigned>(k * 7919 + j * 613 + i * 37 + c * 101) * 2654435761u) >> 24;
          // The unsigned product wraps and its top 8 bits give 0 to 255, from which this makes a
          // grain of -3 to 3. It depends only on the position, channel and frame, so a test draws
          // the same pictures on every run.
          const int grain = static_cast<int>(hash % 7) - 3;
          // The cast is applied in linear light and the grain afterwards in levels. The clamp
          // matters on the black card under a filter, where 0 - 3 would otherwise wrap to 253 as a
          // byte.
          bytes.push_back(
              static_cast<std::uint8_t>(std::clamp(Encode(cast.Cover(c, Decode(level[c]))) + grain, 0, 255)));
        }
      }
    }
    // The name depends on k alone, so drawing a roll again within one test replaces the earlier
    // files, as happens between the additive and the multiplicative case below.
    const std::string path = Path("frame" + std::to_string(100 + k) + ".jpg");
    // libvips reads the samples from the vector without copying them, so bytes must live until the
    // file is written. The bracketed suffix is a save option for libvips and not part of the file
    // name, so the returned path leaves it out.
    VImage::new_from_memory(bytes.data(), bytes.size(), width, height, 3, VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .write_to_file((path + "[Q=92]").c_str());
    return path;
  }

  // oddOnes holds frame numbers counted from 0. The paths come back in that order, so paths[k] is
  // frame k.
  std::vector<std::string> Frames(int count, const TCast& usual, const TCast& odd, const std::vector<int>& oddOnes) {
    std::vector<std::string> paths;
    for (int k = 0; k < count; ++k) {
      const bool isOdd = std::find(oddOnes.begin(), oddOnes.end(), k) != oddOnes.end();
      paths.push_back(Frame(k, isOdd ? odd : usual));
    }
    return paths;
  }

  // The directory is made before the run, which lets a test look inside it even when nothing was
  // written. The extra options go before the frames, and the output holds JSON lines because of
  // --json.
  Result RunRoll(const std::vector<std::string>& frames, const std::string& command, const std::string& dir,
                 std::vector<std::string> extra) {
    fs::create_directories(Path(dir));
    std::vector<std::string> args{command, "--roll", "--json", "--out-dir", Path(dir)};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), frames.begin(), frames.end());
    return Run(args);
  }
};

// T is in percent and the colours are linear light. The other cast differs from the usual one in
// colour as well as in transparency, by 18 percent for the overlays and 25 for the filters, so the
// odd frames stand well apart from the grain's small variations.
const TCast kOverlay{true, 80, {0.50, 0.30, 0.10}};
const TCast kOtherOverlay{true, 62, {0.10, 0.40, 0.45}};
const TCast kFilter{false, 55, {0.90, 0.50, 0.20}};
const TCast kOtherFilter{false, 30, {0.20, 0.95, 0.60}};

TEST_F(Roll, FlagsExactlyTheOddFramesAndPoolsTheRest) {
  struct Case {
    const char* command;
    TCast usual, odd;
  };
  for (const Case& c : {Case{"additive", kOverlay, kOtherOverlay}, Case{"multiplicative", kFilter, kOtherFilter}}) {
    SCOPED_TRACE(c.command);
    // Two odd frames among 20 leave 18 usual ones, a clear majority for a median to settle on.
    const std::vector<int> odd{4, 13};
    const std::vector<std::string> frames = Frames(20, c.usual, c.odd, odd);
    const Result r = RunRoll(frames, c.command, std::string(c.command) + "-out", {"--jobs", "1"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    // One line for each of the 20 frames and a summary. The lines are indexed up to 20 below, so a
    // wrong count has to stop the test here.
    ASSERT_EQ(lines.size(), 21u) << r.out;

    // Each frame's own estimate from the points it reports, as the colour core makes it.
    const bool additive = std::string(c.command) == "additive";
    // Turns a white and a black point, three numbers each, into the transparency and the colour in
    // 8-bit levels. Dividing by toLevels makes the two scales comparable: it is 1 for a top of 255
    // and 257 for a top of 65535.
    const auto estimate = [&](const std::vector<double>& w, const std::vector<double>& b, const TSampleScale& scale) {
      const TPoints p{int(w[0]), int(w[1]), int(w[2]), int(b[0]), int(b[1]), int(b[2])};
      const double toLevels = scale.maxLevel / 255.0;
      if (additive) {
        const TAdditiveEstimate e = EstimateAdditive(p, tmSRGB, {}, scale);
        return std::array<double, 4>{e.T, e.STR / toLevels, e.STG / toLevels, e.STB / toLevels};
      }
      const TMultiplicativeEstimate e = EstimateMultiplicative(p, tmSRGB, {}, scale);
      return std::array<double, 4>{e.T, e.STR / toLevels, e.STG / toLevels, e.STB / toLevels};
    };
    // One list for the transparency and one for each colour channel, so that each gets its own
    // median.
    std::array<std::vector<double>, 4> usual;
    for (int k = 0; k < 20; ++k) {
      SCOPED_TRACE(k);
      // The lines are expected in the order of the frames given, so line k must describe frame k.
      const std::string& line = lines[k];
      const bool isOdd = std::find(odd.begin(), odd.end(), k) != odd.end();
      EXPECT_NE(line.find(std::string("\"flagged\":") + (isOdd ? "true" : "false")), std::string::npos) << line;
      EXPECT_NE(line.find("\"written\":true"), std::string::npos) << line;
      // The odd frames must not shape the pool, so they are left out of the medians it is compared
      // with.
      if (isOdd) continue;
      const std::array<double, 4> e = estimate(Numbers(line, "own_white"), Numbers(line, "own_black"), kScale8);
      for (int j = 0; j < 4; ++j) usual[j].push_back(e[j]);
    }
    const std::string& summary = lines[20];
    EXPECT_NE(summary.find("\"flagged\":[\"" + frames[4] + "\",\"" + frames[13] + "\"]"), std::string::npos) << summary;
    // The pool is on the 16-bit scale: a median may lie between two levels.
    EXPECT_NE(summary.find("\"depth\":16"), std::string::npos) << summary;
    const std::array<double, 4> pooled = estimate(Numbers(summary, "white"), Numbers(summary, "black"), kScale16);
    // The transparency is in percent: within 0.2 of it, the colour within a level.
    EXPECT_LE(std::fabs(pooled[0] - Median(usual[0])), 0.2) << summary;
    for (int j = 1; j < 4; ++j) EXPECT_LE(std::fabs(pooled[j] - Median(usual[j])), 1.0) << j << " " << summary;
    // The frames show the pool's points as their levels.
    std::vector<double> levels;
    // A 16-bit sample is 257 times its level, so 62000 / 257 = 241.2 shows as level 241.
    for (double sample : Numbers(summary, "white")) levels.push_back(std::nearbyint(sample / 257));
    EXPECT_EQ(Numbers(lines[0], "white"), levels);
    // The report gives whole percents, so the pooled value is rounded before the comparison: 79.9
    // is looked for as 80.
    EXPECT_NE(lines[0].find("\"transparency\":" + std::to_string(std::llrint(pooled[0]))), std::string::npos);
  }
}

TEST_F(Roll, JobsGiveTheSameOutputsAsOneJob) {
  const std::vector<std::string> frames = Frames(9, kOverlay, kOtherOverlay, {2});
  const Result one = RunRoll(frames, "additive", "one", {"--jobs", "1"});
  const Result four = RunRoll(frames, "additive", "four", {"--jobs", "4"});
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(four.status, 0) << four.err;
  // The output paths hold the directory, the one thing allowed to differ, so both are replaced by
  // the same word. The rest must match in order too, whichever job finishes first.
  EXPECT_EQ(Replaced(one.out, Path("one"), "DIR"), Replaced(four.out, Path("four"), "DIR"));
  for (const std::string& f : frames) {
    const std::string name = fs::path(f).filename().string();
    EXPECT_EQ(test::ReadText(Path("one/" + name)), test::ReadText(Path("four/" + name))) << name;
  }
}

// What a flagged frame gets, compared with the same frame corrected alone: with its own points, or
// with the pool saved as a preset.
TEST_F(Roll, FlaggedFramesGetWhatIsAsked) {
  const std::vector<std::string> frames = Frames(7, kOverlay, kOtherOverlay, {3});
  const std::string flagged = fs::path(frames[3]).filename().string();
  const std::string usual = fs::path(frames[0]).filename().string();

  // No --roll-flagged is given, so this run shows the default: the flagged frame is corrected with
  // the pool like the others.
  const Result pool = RunRoll(frames, "additive", "pool", {"--save-preset", Path("pool.preset")});
  ASSERT_EQ(pool.status, 0) << pool.err;
  ASSERT_TRUE(fs::exists(Path("pool.preset")));
  const Result preset = Run({"additive", "--preset", Path("pool.preset"), frames[3], Path("preset-flagged.jpg")});
  ASSERT_EQ(preset.status, 0) << preset.err;
  // Byte equality also shows that the preset keeps the pooled points precisely enough to repeat
  // the roll's correction.
  EXPECT_EQ(test::ReadText(Path("pool/" + flagged)), test::ReadText(Path("preset-flagged.jpg")));

  const Result own = RunRoll(frames, "additive", "own", {"--roll-flagged", "own"});
  ASSERT_EQ(own.status, 0) << own.err;
  const Result alone = Run({"additive", frames[3], Path("alone-flagged.jpg")});
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(test::ReadText(Path("own/" + flagged)), test::ReadText(Path("alone-flagged.jpg")));
  // What happens to the flagged frame must not alter the usual ones, which keep the pool's
  // correction.
  EXPECT_EQ(test::ReadText(Path("own/" + usual)), test::ReadText(Path("pool/" + usual)));

  const Result skip = RunRoll(frames, "additive", "skip", {"--roll-flagged", "skip"});
  // Skipping a frame on request is not a failure, so the status is still 0.
  ASSERT_EQ(skip.status, 0) << skip.err;
  EXPECT_FALSE(fs::exists(Path("skip/" + flagged)));
  EXPECT_NE(skip.err.find("not corrected, as --roll-flagged skip asks"), std::string::npos) << skip.err;
  EXPECT_EQ(test::ReadText(Path("skip/" + usual)), test::ReadText(Path("pool/" + usual)));

  // The text report: each picture's own estimate and distance, the flag, and the pool at the end.
  std::vector<std::string> args{"additive", "--roll", "-f", "--roll-flagged", "skip", "--out-dir", Path("skip")};
  args.insert(args.end(), frames.begin(), frames.end());
  const Result text = Run(args);
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* line :
       {"  white point   ", " (pooled over the roll)\n", "  own estimate  transparency ", "  roll distance ",
        ": flagged, not corrected\n", "roll of 7 pictures: 7 estimated, 1 flagged\n", " (pooled; samples "}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
  // The summary names the flagged picture by the path it was given on the command line.
  EXPECT_NE(text.out.find("  flagged       " + frames[3] + ", distance "), std::string::npos) << text.out;
}

// With a single picture the pool is that picture's own estimate, so the distance is exactly 0 and
// the file must equal the one corrected outside a roll.
TEST_F(Roll, ARollOfOneIsThatPicturesOwnEstimate) {
  const std::vector<std::string> frames = Frames(1, kFilter, kFilter, {});
  const Result roll = RunRoll(frames, "multiplicative", "roll", {});
  ASSERT_EQ(roll.status, 0) << roll.err;
  const Result alone = Run({"multiplicative", frames[0], Path("alone.jpg")});
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(test::ReadText(Path("roll/" + fs::path(frames[0]).filename().string())), test::ReadText(Path("alone.jpg")));
  EXPECT_NE(roll.out.find("\"distance\":0.0000,\"flagged\":false"), std::string::npos) << roll.out;
}

TEST_F(Roll, FailuresAreReportedAndTheRestGoesOn) {
  const std::vector<std::string> frames = Frames(3, kOverlay, kOverlay, {});
  // Both names end in .jpg, so it is the content that fails: five bytes of text in one and no
  // bytes at all in the other.
  test::WriteBytes(Path("notes.jpg"), {'h', 'e', 'l', 'l', 'o'});
  test::WriteBytes(Path("empty.jpg"), {});

  // Every picture fails: each is reported, nothing is written.
  const Result none = RunRoll({Path("notes.jpg"), Path("empty.jpg")}, "additive", "none", {});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no picture of the roll could be estimated"), std::string::npos) << none.err;
  // RunRoll has already made the directory, which is_empty needs, since it throws when the path
  // does not exist.
  EXPECT_TRUE(fs::is_empty(Path("none")));

  // One fails: the others are pooled and written, the run fails.
  const Result some = RunRoll({frames[0], Path("notes.jpg"), frames[1], frames[2]}, "additive", "some", {});
  // One failed picture makes the whole run return 1, even though the other three are corrected.
  EXPECT_EQ(some.status, 1) << some.err;
  EXPECT_NE(some.err.find("notes.jpg"), std::string::npos) << some.err;
  EXPECT_FALSE(fs::exists(Path("some/notes.jpg")));
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(fs::exists(Path("some/" + fs::path(frames[k]).filename().string())));
  // The count covers the pictures that gave an estimate, not the four that were passed.
  EXPECT_NE(some.out.find("\"estimated\":3"), std::string::npos) << some.out;
}

TEST_F(Roll, UsageErrors) {
  const std::vector<std::string> frames = Frames(1, kOverlay, kOverlay, {});
  // The frame is a good picture, so the errors can come only from the options. Standard input is
  // refused because a roll reads its pictures once for the pool and again to correct them.
  const std::vector<test::TUsageCase> cases = {
      {"detect", {"detect", "--roll", frames[0]}, "--roll does not apply"},
      {"flagged without roll",
       {"additive", "--roll-flagged", "own", frames[0], Path("o.jpg")},
       "--roll-flagged does not apply"},
      {"unknown flagged",
       {"additive", "--roll", "--roll-flagged", "drop", frames[0], Path("o.jpg")},
       "pool, own or skip"},
      {"standard input", {"additive", "--roll", "-", Path("o.jpg")}, "can be read only once"},
  };
  ExpectUsageErrors(cases);
}

}  // namespace
}  // namespace detint
