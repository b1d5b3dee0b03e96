// End-to-end tests of detint-cli's robust detection: what it reports, the removal it feeds, its
// usage errors, presets and the pictures it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli_harness.h"
#include "files.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "removal/correction.h"
#include "removal/robust_points.h"

namespace detint {
namespace {

using Result = test::TCliResult;

// The tests work out what they expect by calling the removal library on the same picture file,
// then run the program and search its text or JSON for those values. Checks on the output
// therefore follow the library's choice of areas, while the scene fixes the few numbers that are
// written out.
class CliRobust : public test::TCliTest {
 protected:
  // A 48 x 40 scene of varied colours with a white card at (24, 4) and a black card at (4, 24),
  // both 16 x 12, a hot pixel on the white card and a dead one beside the black card.
  std::string MakeScene(const std::string& name) const {
    // The background stays between the cards in each channel: red runs from 60 to 201, green from
    // 70 to 148 and blue from 80 to 169. The white card is at least 228, 221, 201 and the black
    // card at most 41, 35, 52, so a change to these formulas must keep that gap or the areas may
    // leave the cards.
    TBitmap p(48, 40, 24);
    for (int i = 0; i < 48; ++i) {
      for (int j = 0; j < 40; ++j) {
        TColor c = MakeColor(60 + i * 3, 70 + j * 2, 80 + (i * j) % 90);
        // Red cycles through 228, 229 and 230, so the mean of any 8 x 8 area clear of the hot
        // pixel lies within 1/64 of 229.
        if (i >= 24 && i < 40 && j >= 4 && j < 16) c = MakeColor(228 + (i + j) % 3, 221, 201);
        if (i >= 4 && i < 20 && j >= 24 && j < 36) c = MakeColor(41, 33 + (i + j) % 3, 52);
        p.SetPixel(i, j, c);
      }
    }
    // The two stray pixels are set after the loops, which would otherwise paint over them. They
    // become the extremes of each channel, 255 and 0, so the two detection modes must give
    // different points for this scene.
    p.SetPixel(30, 10, MakeColor(255, 255, 255));
    p.SetPixel(2, 2, MakeColor(0, 0, 0));
    const std::string path = Path(name);
    SaveBmp(p, path);
    return path;
  }
};

TEST_F(CliRobust, ReportsTheAreasAndTheirMeans) {
  const std::string in = MakeScene("scene.bmp");
  const removal::TRobustPoints p = removal::RobustPoints(LoadBmp(in));
  // The strings below spell the size out as 8, so the test stops here if the library's area has
  // another width.
  ASSERT_EQ(p.whiteArea.width, 8);

  Result r = Run({"detect", "--detect", "robust", in});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ostringstream areas;
  areas << "  detect        robust: white area " << p.whiteArea.left << ',' << p.whiteArea.top << " 8x8, black area "
        << p.blackArea.left << ',' << p.blackArea.top << " 8x8\n";
  EXPECT_NE(r.out.find(areas.str()), std::string::npos) << r.out;
  // Counting the hot pixel in a plain mean of 64 would add 26/64, about 0.4, and print 229.4, so
  // this also catches a single outlier leaking into the mean.
  EXPECT_NE(r.out.find("  white point   229.0"), std::string::npos) << r.out;  // not the hot pixel's 255

  // This run also covers the other spelling of the option: the value joined with an equals sign
  // and written in capitals.
  r = Run({"detect", "--json", "--detect=ROBUST", in});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ostringstream json;
  // The mode and the white point are matched as one string, so the mode must come directly before
  // the points in the JSON.
  json << "\"detect\":\"robust\",\"white\":[";
  EXPECT_NE(r.out.find(json.str()), std::string::npos) << r.out;
  std::ostringstream whiteArea, blackArea;
  // An area is listed as left, top, width and height.
  whiteArea << "\"white_area\":[" << p.whiteArea.left << ',' << p.whiteArea.top << ",8,8]";
  blackArea << "\"black_area\":[" << p.blackArea.left << ',' << p.blackArea.top << ",8,8]";
  EXPECT_NE(r.out.find(whiteArea.str()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(blackArea.str()), std::string::npos) << r.out;
  // Red is 41 all over the black card, so its mean is exact wherever the area falls on the card.
  // The match ends before green, which varies from 33 to 35.
  EXPECT_NE(r.out.find(",\"black\":[41.000,"), std::string::npos) << r.out;

  // The default is each channel's extremes, reported as before, without a word of the mode.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"detect", "--json", in}, {"detect", "--json", "--detect", "extremes", in}}) {
    r = Run(args);
    EXPECT_NE(r.out.find("\"white\":[255,255,255]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("detect\":"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("_area"), std::string::npos) << r.out;
  }
}

// The removal takes the unrounded means, as the removal library's finer estimate does; a typed
// point goes with them as the sample it stands for.
TEST_F(CliRobust, TheRemovalTakesTheMeansUnrounded) {
  const std::string in = MakeScene("scene.bmp");
  const TBitmap picture = LoadBmp(in);
  const removal::TRobustPoints p = removal::RobustPoints(picture);
  const TPoints fine = removal::FinePoints(p);
  // The points are on the 16-bit scale, where a level counts 257: the typed black 10,20,30 becomes
  // 2570, 5140, 7710. That case keeps the detected white in the first three members and replaces
  // the last three.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    removal::TRemovalKind kind;
    TPoints points;
  };
  const Case cases[] = {
      {"additive", {"additive", "--model", "srgb"}, removal::TRemovalKind::Additive, fine},
      {"filter", {"multiplicative", "--model", "srgb"}, removal::TRemovalKind::Multiplicative, fine},
      {"typed black",
       {"additive", "--model", "srgb", "--black", "10,20,30"},
       removal::TRemovalKind::Additive,
       {fine.BR, fine.BG, fine.BB, 2570, 5140, 7710}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--detect", "robust", "-f", in, Path("out.bmp")});
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const removal::TCorrection correction =
        removal::EstimateFine(c.kind, c.points, removal::DisplayLight(tmSRGB, {}), 8, {});
    // RemoveKeepingFormat changes the bitmap it is given, so it works on a copy and the picture
    // stays intact for the next case.
    TBitmap expected = picture;
    correction.RemoveKeepingFormat(expected);
    const TBitmap written = LoadBmp(Path("out.bmp"));
    // Counting the differing pixels gives one failure with a number instead of up to 1920 separate
    // ones. A count of 0 demands equality, so means rounded to levels before the estimate could
    // show up here.
    int differ = 0;
    for (int i = 0; i < 48; ++i) {
      for (int j = 0; j < 40; ++j) differ += written.Pixel(i, j) != expected.Pixel(i, j);
    }
    EXPECT_EQ(differ, 0);
    std::ostringstream colour;
    const auto levels = correction.Colour();
    colour << "  colour        " << levels[0] << ' ' << levels[1] << ' ' << levels[2] << "\n";
    EXPECT_NE(r.out.find(colour.str()), std::string::npos) << r.out;
  }
}

TEST_F(CliRobust, UsageErrorsAndPicturesItCannotTake) {
  const std::string in = MakeScene("scene.bmp");
  // Each case holds a name, the arguments and a piece of the expected message. In the last one
  // both points are typed, which leaves nothing for the detection to find.
  const std::vector<test::TUsageCase> usage = {
      {"unknown mode", {"detect", "--detect", "median", in}, "--detect is extremes or robust, not \"median\""},
      {"with --clip", {"detect", "--detect", "robust", "--clip", "0.1", in}, "--clip does not apply: --detect robust"},
      {"nothing detected",
       {"additive", "--detect", "robust", "--white", "1,2,3", "--black", "1,2,3", in, Path("o.bmp")},
       "--detect does not apply: the points are typed"},
  };
  ExpectUsageErrors(usage);

  // Only the width is below 8, so one short side has to be enough for the refusal. The pixels are
  // left unset because the size alone decides.
  TBitmap tiny(5, 30, 24);
  SaveBmp(tiny, Path("tiny.bmp"));
  const Result r = Run({"additive", "--detect", "robust", "--json", Path("tiny.bmp"), Path("o.bmp")});
  // A picture that cannot be taken ends with status 1, unlike the 2 that the bad preset below
  // gives. With --json the message is looked for in the standard output.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\"error\":\"the picture is 5 x 30 pixels, smaller than the 8 x 8 area robust detection "
                       "averages\""),
            std::string::npos)
      << r.out;
  // The last usage case above names the same output, so this shows that neither run left a file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(Path("o.bmp")));
}

// The points of a file corrected in passes, never held (a PNG, JPEG or TIFF into the same format,
// or detected), are those of the same file read whole (corrected into a BMP), from a file or a stream.
TEST_F(CliRobust, PicturesReadInPassesGetThePointsOfPicturesReadWhole) {
  const std::string scene = MakeScene("scene.bmp");
  // Cuts out the text from the white point to 30 characters past the start of the "black_area"
  // key, 13 of them for the key and its colon, leaving out what differs between commands. If
  // either key is absent the whole text comes back, which keeps npos out of the arithmetic and
  // puts the full output in the failure message.
  const auto points = [](const std::string& json) {
    const std::size_t from = json.find("\"white\":"), to = json.find("\"black_area\"");
    return from == std::string::npos || to == std::string::npos ? json : json.substr(from, to + 30 - from);
  };
  for (const char* extension : {"png", "jpg", "tif"}) {
    SCOPED_TRACE(extension);
    const std::string in = Path(std::string("scene.") + extension);
    // The program itself converts the scene to each format, with typed points so that no detection
    // is involved. The conversion changes the colours, and JPEG loses detail as well, so the runs
    // below are compared with each other and not with the scene.
    ASSERT_EQ(Run({"additive", "--white", "250,245,240", "--black", "5,6,7", scene, in}).status, 0);
    const Result whole = Run({"additive", "--detect", "robust", "--json", "-f", in, Path("whole.bmp")});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Result passes =
        Run({"additive", "--detect", "robust", "--json", "-f", in, Path(std::string("p.") + extension)});
    ASSERT_EQ(passes.status, 0) << passes.err;
    const Result detected = Run({"detect", "--detect", "robust", "--json", in});
    const Result stream = Run({"detect", "--detect", "robust", "--json", "-"}, in);
    // Without this check, outputs that all lacked the areas could still compare equal.
    EXPECT_NE(points(whole.out).find("\"white_area\":["), std::string::npos) << whole.out;
    EXPECT_EQ(points(passes.out), points(whole.out));
    EXPECT_EQ(points(detected.out), points(whole.out));
    EXPECT_EQ(points(stream.out), points(whole.out));
  }
}

// A preset records the mode; one that records it detects robustly where it holds no points, and
// presets without the line still load.
TEST_F(CliRobust, PresetsRecordTheMode) {
  const std::string in = MakeScene("scene.bmp");
  Result r = Run({"additive", "--detect", "robust", in, Path("a.bmp"), "--save-preset", Path("saved.preset")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string saved = test::ReadText(Path("saved.preset"));
  // The line breaks on both sides make this match a whole line, not part of another one.
  EXPECT_NE(saved.find("\ndetect = robust\n"), std::string::npos) << saved;

  const std::string first = "# detint preset: the estimate's transfer model, display parameters and points\n";
  // Each stream is a temporary that is closed at the end of its statement, so the files are
  // complete before the program reads them.
  std::ofstream(Path("robust.preset")) << first << "model = srgb\ndetect = robust\n";
  std::ofstream(Path("old.preset")) << first << "model = srgb\n";
  std::ofstream(Path("bad.preset")) << first << "detect = mean\n";
  r = Run({"additive", "--json", "--preset", Path("robust.preset"), in, Path("b.bmp")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"detect\":\"robust\""), std::string::npos) << r.out;
  // A mode given on the command line wins over the preset's. The extremes mode shows as the
  // absence of the key, as in the default report.
  r = Run({"additive", "--json", "--preset", Path("robust.preset"), "--detect", "extremes", in, Path("c.bmp")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("\"detect\""), std::string::npos) << r.out;
  r = Run({"additive", "--json", "--preset", Path("old.preset"), in, Path("d.bmp")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("\"detect\""), std::string::npos) << r.out;
  r = Run({"additive", "--preset", Path("bad.preset"), in, Path("e.bmp")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("detect is extremes or robust"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace detint
