// End-to-end tests of detint-cli: the built program on small BMP files, compared with the colour core.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cli_harness.h"
#include "colour/additive.h"
#include "colour/detect.h"
#include "colour/multiplicative.h"
#include "colour_checks.h"
#include "files.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "pixels.h"

namespace detint {
namespace {

namespace fs = std::filesystem;

using Result = test::TCliResult;

class Cli : public test::TCliTest {
 protected:
  // A 7 x 5 24-bit picture of varied colours under a cast; its levels span 40..230 on red.
  std::string MakePicture(const std::string& name, int bits = 24, TColor tint = 0) const {
    TBitmap p(7, 5, bits);
    for (int i = 0; i < 7; ++i) {
      for (int j = 0; j < 5; ++j) {
        p.SetPixel(i, j, MakeColor(40 + i * 30, 50 + j * 40, 40 + (i * j * 7) % 160) | tint);
      }
    }
    const std::string path = Path(name);
    SaveBmp(p, path);
    return path;
  }

  // detint-cli speaks the user's language: a message expected in Japanese (the window's texts of
  // the computations and files) is looked for under a Japanese locale, any other under C.
  static std::string LocaleOf(const std::string& expected) {
    const bool ascii = std::all_of(expected.begin(), expected.end(), [](unsigned char c) { return c < 0x80; });
    return ascii ? "C" : "ja_JP.UTF-8";
  }
};

TEST_F(Cli, AdditiveWithTypedPointsMatchesTheColourCore) {
  const std::string in = MakePicture("in.bmp");
  for (const char* model : {"srgb", "gamma"}) {
    SCOPED_TRACE(model);
    const Result r =
        Run({"additive", "-f", in, Path("out.bmp"), "--model", model, "--white", "230,220,200", "--black", "60,50,40"});
    ASSERT_EQ(r.status, 0) << r.err;
    const TTransferModel m = std::string(model) == "srgb" ? tmSRGB : tmMeasuredGamma;
    const TBitmap source = LoadBmp(in);
    TBitmap expected = source;
    const TAdditiveEstimate e = EstimateAdditive(TPoints{230, 220, 200, 60, 50, 40}, m, test::kDisplay);
    RemoveAdditive(source, expected, e, m, test::kDisplay);
    EXPECT_TRUE(test::SamePixels(LoadBmp(Path("out.bmp")), expected));
    EXPECT_NE(r.out.find(m == tmSRGB ? "transparency  75 %" : "transparency  76 %"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(m == tmSRGB ? "colour        117 99 82" : "colour        121 97 82"), std::string::npos)
        << r.out;
  }
}

TEST_F(Cli, MultiplicativeWithDetectedPointsMatchesTheColourCore) {
  const std::string in = MakePicture("in.bmp");
  for (const char* model : {"srgb", "gamma"}) {
    SCOPED_TRACE(model);
    const Result r = Run({"multiplicative", "-f", in, Path("out.bmp"), "--model", model});
    ASSERT_EQ(r.status, 0) << r.err;
    const TTransferModel m = std::string(model) == "srgb" ? tmSRGB : tmMeasuredGamma;
    const TBitmap source = LoadBmp(in);
    const TPoints p = DetectPoints(source);
    TBitmap expected = source;
    const TMultiplicativeEstimate e = EstimateMultiplicative(p, m, test::kDisplay);
    RemoveMultiplicative(source, expected, e, m, test::kDisplay);
    EXPECT_TRUE(test::SamePixels(LoadBmp(Path("out.bmp")), expected));
    EXPECT_NE(r.out.find("(detected)"), std::string::npos);
  }
}

// The expected text is built from DetectPoints on the same file and not from fixed numbers, so a
// change to detection alone does not break this test; a change to the output's wording or layout
// does.
TEST_F(Cli, DetectPrintsThePointsAndJson) {
  const std::string in = MakePicture("in.bmp");
  const TPoints p = DetectPoints(LoadBmp(in));
  Result r = Run({"detect", in});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ostringstream white;
  white << "white point   " << p.BR << ' ' << p.BG << ' ' << p.BB;
  EXPECT_NE(r.out.find(white.str()), std::string::npos) << r.out;

  r = Run({"detect", "--json", in});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ostringstream json;
  // One string spans the white point, its detected flag and the black point, so the order of these
  // keys and the lack of spaces between them are checked as well.
  json << "\"white\":[" << p.BR << ',' << p.BG << ',' << p.BB << "],\"white_detected\":true,\"black\":[" << p.DR << ','
       << p.DG << ',' << p.DB << "]";
  EXPECT_NE(r.out.find(json.str()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"ok\":true"), std::string::npos);
}

// A preset saved from one picture must act on another exactly as if its model, gamma and points
// had been typed. The first run writes the preset, the second applies it, and the third types the
// same values by hand.
TEST_F(Cli, PresetRoundTripCorrectsAnotherPictureLikeTheReference) {
  const std::string reference = MakePicture("ref.bmp");
  // The tint changes the dark levels, for instance the lowest red from 40 to 56, so the two
  // pictures do not hold the same colours.
  const std::string other = MakePicture("other.bmp", 24, 0x101010);
  Result r = Run({"additive", reference, Path("ref-out.bmp"), "--model", "gamma", "--gamma", "2.2,2.1,2.0",
                  "--save-preset", Path("cast.preset")});
  ASSERT_EQ(r.status, 0) << r.err;
  const TPoints p = DetectPoints(LoadBmp(reference));

  r = Run({"additive", other, Path("a.bmp"), "--preset", Path("cast.preset")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ostringstream white, black;
  // The points are joined by commas because that is the form in which --white and --black take
  // their three values.
  white << p.BR << ',' << p.BG << ',' << p.BB;
  black << p.DR << ',' << p.DG << ',' << p.DB;
  r = Run({"additive", other, Path("b.bmp"), "--model", "gamma", "--gamma", "2.2,2.1,2.0", "--white", white.str(),
           "--black", black.str()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The whole files are compared, headers included, not just the pixels.
  EXPECT_EQ(test::ReadText(Path("a.bmp")), test::ReadText(Path("b.bmp")));
  EXPECT_NE(r.out.find("(typed)"), std::string::npos);
}

TEST_F(Cli, AFailedPictureIsReportedAndTheRunGoesOn) {
  // A picture without red: its white point has red 0, so the multiplicative removal divides by
  // zero at the first pixel, while the next picture is corrected.
  TBitmap noRed(3, 2, 24);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) noRed.SetPixel(i, j, MakeColor(0, 100 + i, 50 + j));
  SaveBmp(noRed, Path("nored.bmp"));
  const std::string good = MakePicture("good.bmp");
  fs::create_directories(dir_ / "out");
  const Result r = Run({"multiplicative", "--out-dir", Path("out"), Path("nored.bmp"), Path("missing.bmp"), good},
                       "/dev/null", "ja_JP.UTF-8");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(Path("nored.bmp") + ": 不正な浮動小数点数演算命令"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(Path("missing.bmp") + ": ファイル "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("は開けません。"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "out" / "nored.bmp"));  // never a partial output
  EXPECT_TRUE(fs::exists(dir_ / "out" / "good.bmp"));
}

// An empty input holds no picture: a failure of its own, with nothing written and nothing else
// said, from a file or from standard input, into any format. (The window reads it as the empty
// picture.)
// A BMP of rows top first (a negative height) counts its pixels by the height's size, from a file
// and from standard input alike.
TEST_F(Cli, TopDownBmpsCountTheirRowsByTheHeightsSize) {
  const std::string in = std::string(DETINT_DATA_DIR) + "/bmpsuite/g/pal8topdown.bmp";  // 127 x 64
  for (const bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "standard input" : "file");
    const auto run = [&](const char* limit) {
      // The second argument of Run is the file fed to standard input, which the program reads when
      // the input is named "-".
      return stream ? Run({"detect", "--max-pixels", limit, "-"}, in) : Run({"detect", "--max-pixels", limit, in});
    };
    // The limit is inclusive: 127 x 64 is 8128 pixels, so 8128 passes and 8127 fails. A height
    // taken with its sign would give a negative product, which is below any limit, and the message
    // would not say 64.
    const Result r = run("8128");
    EXPECT_EQ(r.status, 0) << r.err;
    const Result over = run("8127");
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.err.find("the picture is 127 x 64 pixels"), std::string::npos) << over.err;
  }
}

// A GIF whose first frame holds no pixel of its own fails at once, naming why, from a file and
// from standard input, with nothing written: not a black picture of up to 65281 made-up rows, as
// libnsgif reads each of these files the fuzzer found (a frame 0 pixels wide, on a screen it takes
// as 1 x 1 since it is wider or higher than 2048 pixels, or 0 wide), after 5 to 24 s of work.
TEST_F(Cli, AGifWithoutPixelDataFailsAtOnceNamingWhy) {
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"frame-width-0.gif", "the GIF's first frame is empty: 0 x 3 pixels"},  // on a 19711 x 16954 screen
      {"screen-12843x516.gif", "the GIF's first frame is empty: 0 x 49183 pixels"},
      {"screen-48720x93.gif", "the GIF's first frame is empty: 0 x 32257 pixels"},
      {"screen-49248-wide.gif", "the GIF's first frame is empty: 0 x 64383 pixels"},  // on a 0 x 49248 screen
      {"code-size-0.gif", "the GIF's first frame holds no image data"},  // 1 x 1 at row 55552 of a 42504 x 62134 screen
  };
  for (const auto& c : cases) {
    const std::string in = std::string(DETINT_DATA_DIR) + "/gif/" + c.file;
    for (const bool stream : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (stream ? " from standard input" : " from a file"));
      const Result r = stream ? Run({"detect", "-"}, in) : Run({"detect", in});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, (stream ? std::string("-") : in) + ": cannot read the picture: " + c.reason + "\n");
      EXPECT_EQ(r.out, "");
      const Result corrected =
          stream ? Run({"additive", "-", Path("out.png")}, in) : Run({"additive", in, Path("out.png")});
      EXPECT_EQ(corrected.status, 1);
      EXPECT_NE(corrected.err.find(c.reason), std::string::npos) << corrected.err;
      EXPECT_FALSE(fs::exists(Path("out.png")));
    }
  }
}

TEST_F(Cli, AnEmptyInputIsAFailure) {
  // Opening the stream creates the file, and closing it at once leaves it with no bytes.
  std::ofstream(Path("empty.bmp")).close();
  for (const char* out : {"out.bmp", "out.png"}) {
    for (const bool stream : {false, true}) {
      SCOPED_TRACE(std::string(out) + (stream ? " from standard input" : " from a file"));
      const Result r = stream ? Run({"additive", "-", Path(out)}, Path("empty.bmp"))
                              : Run({"additive", Path("empty.bmp"), Path(out)});
      EXPECT_EQ(r.status, 1);
      // The whole of standard error is compared, so a second message or a warning beside this one
      // fails the test. The input is named as it was typed, "-" for standard input.
      EXPECT_EQ(r.err, (stream ? std::string("-") : Path("empty.bmp")) + ": empty file: no picture in it\n");
      EXPECT_FALSE(fs::exists(Path(out)));
    }
  }
  // With --json the failure is told in the JSON on standard output, hence the search in r.out.
  const Result r = Run({"detect", "--json", Path("empty.bmp")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("empty file: no picture in it"), std::string::npos) << r.out;
}

TEST_F(Cli, UsageAndConversionErrors) {
  const std::string in = MakePicture("in.bmp");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"no command", {}, "no command given"},
      {"unknown command", {"undo", in}, "unknown command"},
      {"unknown option", {"detect", "--fast", in}, "unknown option --fast"},
      {"missing output", {"additive", in}, "takes IN.bmp OUT.bmp"},
      {"bad model", {"additive", in, Path("o.bmp"), "--model", "p3"}, "--model is auto, profile, srgb or gamma"},
      {"two values", {"additive", in, Path("o.bmp"), "--white", "1,2"}, "takes three values"},
      {"bad point text", {"additive", in, Path("o.bmp"), "--white", "abc,2,3"}, "''abc'' は整数ではありません"},
      {"empty point text", {"additive", in, Path("o.bmp"), "--black", ",2,3"}, "'''' は整数ではありません"},
      {"bad gamma text",
       {"additive", in, Path("o.bmp"), "--model", "gamma", "--gamma", "2.2,x,2"},
       "'x' は浮動小数点数ではありません"},
      {"clip too large", {"detect", "--clip", "50", in}, "--clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Run(c.args, "/dev/null", LocaleOf(c.message));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("o.bmp")));
  }
}

// Every slip that could overwrite a file or mislead is refused before any work (exit 2), and no
// file in the folder is created or changed.
TEST_F(Cli, SlipsAreRefusedBeforeAnyWork) {
  const std::string a = MakePicture("a.bmp");
  const std::string b = MakePicture("b.bmp", 24, 0x101010);
  fs::create_directories(dir_ / "out");
  fs::create_directories(dir_ / "sub");
  MakePicture("sub/a.bmp");
  fs::create_symlink(a, dir_ / "link-to-a.bmp");
  fs::create_symlink(dir_ / "a-new.bmp", dir_ / "dangling.bmp");
  {
    std::ofstream(Path("cast.preset"))
        << "# detint preset: the estimate's transfer model, display parameters and points\n"
        << "model = srgb\nwhite = 250,240,230\n";
    std::ofstream(Path("bad.preset"))
        << "# detint preset: the estimate's transfer model, display parameters and points\n"
        << "model = srgb\nwhite = 250,240,230\nblack = abc,1,2\n";
    std::ofstream(Path("notes.txt")) << "my notes\n";
    std::ofstream(Path("big.preset")) << std::string(70 * 1024, '#');
  }
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"existing output without --force", {"additive", a, b}, "exists; add --force"},
      {"output is the input", {"additive", "-f", a, a}, "is the input"},
      {"output is the input through a link", {"additive", "-f", a, Path("link-to-a.bmp")}, "is the input"},
      {"shell glob on two files", {"multiplicative", a, b}, "exists; add --force"},
      {"out-dir is the inputs' folder", {"additive", "-f", "--out-dir", dir_.string(), b}, "is the input"},
      {"out-dir output is a later input",
       {"additive", "-f", "--out-dir", Path("sub"), a, Path("sub/a.bmp")},
       "is the input"},
      {"two inputs of one name",
       {"additive", "--out-dir", Path("out"), a, Path("sub/a.bmp")},
       "two pictures would be written"},
      {"output is the preset",
       {"additive", "-f", "--preset", Path("cast.preset"), a, Path("cast.preset")},
       "is the preset"},
      {"save-preset over a picture", {"additive", a, Path("out/a.bmp"), "--save-preset", a}, "is the input"},
      {"save-preset over an output", {"additive", a, Path("x.bmp"), "--save-preset", Path("x.bmp")}, "is the output"},
      {"save-preset over a file that is no preset",
       {"additive", a, Path("x.bmp"), "--save-preset", Path("notes.txt")},
       "is not a detint preset"},
      {"save-preset in a missing folder",
       {"additive", a, Path("x.bmp"), "--save-preset", Path("none/c.preset")},
       "No such file or directory"},
      {"save-preset onto a link into a dangling target",
       {"additive", a, Path("a-new.bmp"), "--save-preset", Path("dangling.bmp")},
       "is the output"},
      {"preset is a folder", {"additive", "--preset", Path("out"), a, Path("x.bmp")}, "it is a folder"},
      {"preset is a FIFO", {"additive", "--preset", Path("fifo"), a, Path("x.bmp")}, "not a regular file"},
      {"preset is a device", {"additive", "--preset", "/dev/zero", a, Path("x.bmp")}, "not a regular file"},
      {"preset too large", {"additive", "--preset", Path("big.preset"), a, Path("x.bmp")}, "larger than 64 KiB"},
      {"preset value names file and line",
       {"additive", "--preset", Path("bad.preset"), a, Path("x.bmp")},
       "bad.preset:4: ''abc'' は整数ではありません"},
      {"out-dir missing", {"additive", "--out-dir", Path("none"), a}, "No such file or directory"},
      {"out-dir is a file", {"additive", "--out-dir", a, b}, "is not a folder"},
      {"output into a missing folder",
       {"additive", a, Path("none/x.bmp")},
       "the folder of the output \"" + Path("none/x.bmp") + "\": No such file or directory"},
      {"output into a file taken for a folder",
       {"additive", a, Path("a.bmp/x.bmp")},
       "the folder of the output \"" + Path("a.bmp/x.bmp") + "\" is not a folder"},
      {"unknown short option", {"additive", "-x", a, Path("x.bmp")}, "unknown option -x"},
      {"unknown long option", {"detect", "--fast", a}, "unknown option --fast"},
      {"gamma without the gamma model", {"additive", a, Path("x.bmp"), "--gamma", "2,2,2"}, "--gamma does not apply"},
      {"max with the sRGB model",
       {"additive", a, Path("x.bmp"), "--model", "srgb", "--max", "1,1,1"},
       "--max does not apply"},
      {"detect with a point", {"detect", "--white", "1,2,3", a}, "--white does not apply"},
      {"detect with a model", {"detect", "--model", "srgb", a}, "--model does not apply"},
      {"detect with a preset", {"detect", "--preset", Path("cast.preset"), a}, "--preset does not apply"},
      {"detect with force", {"detect", "-f", a}, "--force does not apply"},
      {"detect with out-dir", {"detect", "--out-dir", Path("out"), a}, "--out-dir does not apply"},
      {"multiplicative with a black point",
       {"multiplicative", a, Path("x.bmp"), "--black", "1,2,3"},
       "--black does not apply"},
      {"clip with typed points",
       {"additive", a, Path("x.bmp"), "--white", "250,250,250", "--black", "0,0,0", "--clip", "1"},
       "--clip does not apply"},
      {"standard input twice", {"detect", "-", "-"}, "only once"},
      {"conversion names its option",
       {"additive", a, Path("x.bmp"), "--black", "1,x,3"},
       "--black: ''x'' は整数ではありません"},
      {"semicolons are gone",
       {"additive", a, Path("x.bmp"), "--model", "gamma", "--gamma", "2.2;2.2;2.2"},
       "separated by commas"},
  };
  const auto snapshot = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name == "stdout" || name == "stderr") continue;
      files[e.path().string()] = e.is_regular_file() && !e.is_symlink() ? test::ReadText(e.path()) : "(not a file)";
    }
    return files;
  };
  const auto before = snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Run(c.args, "/dev/null", LocaleOf(c.message));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(snapshot(), before);
  }
}

// What replaces, reads or writes files when the user asked for it.
TEST_F(Cli, ForceStandardStreamsAndDevices) {
  const std::string a = MakePicture("a.bmp");
  const std::string b = MakePicture("b.bmp", 24, 0x101010);
  const TBitmap source = LoadBmp(a);
  TBitmap expected = source;
  RemoveAdditive(source, expected, EstimateAdditive(DetectPoints(source), tmSRGB, test::kDisplay), tmSRGB,
                 test::kDisplay);

  Result r = Run({"additive", "--force", a, b});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(test::SamePixels(LoadBmp(b), expected));
  EXPECT_NE(r.out.find(a + " -> " + b), std::string::npos);

  // Standard input to standard output, the results then on standard error.
  r = Run({"additive", "-", "-"}, a);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, test::ReadText(b));
  EXPECT_NE(r.err.find("- -> -"), std::string::npos) << r.err;

  // A pipe named as IN is read whole, as standard input is: /dev/stdin, and a named FIFO.
  for (const std::string& input : {std::string("/dev/stdin"), Path("fifo")}) {
    const std::string feed = input == "/dev/stdin" ? "cat '" + a + "' |" : "cat '" + a + "' >'" + input + "' &";
    if (input != "/dev/stdin") {
      ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
    }
    const std::string command = feed + " '" DETINT_CLI "' additive -q -f '" + input + "' '" + Path("piped.bmp") + "'";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
    EXPECT_EQ(test::ReadText(Path("piped.bmp")), test::ReadText(b)) << input;
  }

  // Standard output named as OUT, a pipe, and the pipe of a process substitution are written into
  // as "-" is; with standard output the results go to standard error.
  const struct {
    std::string command;
    const char* err;  // what standard error shows
  } pipes[] = {
      {"'" DETINT_CLI "' additive '" + a + "' /dev/stdout 2>'" + Path("err") + "' | cat >'" + Path("piped.bmp") + "'",
       " -> /dev/stdout"},
      {"'" DETINT_CLI "' additive -q '" + a + "' >(cat >'" + Path("piped.bmp") + "') 2>'" + Path("err") + "'; wait $!",
       ""},
  };
  for (const auto& p : pipes) {
    std::filesystem::remove(Path("piped.bmp"));
    const int raw = std::system(("bash -c \"" + p.command + "\"").c_str());
    const std::string err = test::ReadText(Path("err"));
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << p.command << "\n" << err;
    EXPECT_EQ(test::ReadText(Path("piped.bmp")), test::ReadText(b)) << p.command;
    EXPECT_NE(err.find(p.err), std::string::npos) << err;
  }

  // A device or a FIFO is written into, never replaced.
  r = Run({"additive", a, "/dev/null"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // A write that fails names the output and the system's reason, and shows no "->".
  r = Run({"additive", a, "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("/dev/full: stream write error (" + std::string(std::strerror(ENOSPC)) + ")"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("->"), std::string::npos) << r.out;
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // A full standard output is a failure, not a silent loss.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"detect", a}, std::vector<std::string>{"additive", a, "-"}}) {
    const std::string command = "LC_ALL=C '" DETINT_CLI "' '" + args[0] + "' '" + args[1] + "'" +
                                (args.size() > 2 ? " -" : "") + " >/dev/full 2>/dev/null";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << command;
  }

  r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("detint-cli ", 0), 0u) << r.out;

  r = Run({"additive", "-q", "-f", "--model", "sRGB", a, b});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// Numbers read the same under every locale: the help's own gamma example under a locale whose
// decimal separator is a comma.
TEST_F(Cli, NumbersReadTheSameInEveryLocale) {
  const std::string a = MakePicture("a.bmp");
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    // Under German rules a C library conversion would stop at the point and read 2.2 as 2, leaving
    // text that does not convert. The comma must also stay a separator between values and not
    // become a decimal sign.
    const Result r = Run({"additive", "-f", "--model", "gamma", "--gamma", "2.2,2.2,2.2", "--max", "80,160,20",
                          "--clip", "0.5", a, Path("o.bmp")},
                         "/dev/null", locale);
    EXPECT_EQ(r.status, 0) << r.err;
  }
}

TEST_F(Cli, SavePresetIsWrittenOnceAndFailsApart) {
  const std::string a = MakePicture("a.bmp");
  fs::create_directories(dir_ / "out");
  // An earlier preset is replaced; a BOM before its first line is accepted.
  std::ofstream(Path("cast.preset")) << "\xEF\xBB\xBF# detint preset: the estimate's transfer model, display "
                                        "parameters and points\nmodel = gamma\n";
  // The old preset is replaced without --force because its first line marks it as a preset;
  // notes.txt, in the refusals above, lacks that line.
  Result r = Run({"additive", "--out-dir", Path("out"), a, "--save-preset", Path("cast.preset")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string preset = test::ReadText(Path("cast.preset"));
  // No model was typed, so auto is stored. The earlier file said gamma, so this also shows that
  // its contents were replaced and not merged. The display parameters are written out too,
  // although no option gave them.
  EXPECT_NE(preset.find("model = auto"), std::string::npos) << preset;
  EXPECT_NE(preset.find("gamma = 2.02334,2.126775,1.970057"), std::string::npos) << preset;

  // No picture corrected: the preset is not saved, said once on its own line, and the pictures'
  // own failures stand as they are.
  fs::remove(Path("cast.preset"));
  // The only input is missing, so there are no points to save and writing the preset would record
  // nothing useful.
  r = Run({"additive", "--out-dir", Path("out"), Path("missing.bmp"), "--save-preset", Path("cast.preset")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("detint-cli: the preset was not saved: " + Path("cast.preset")), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("cast.preset")));
}

// A file whose pixel data ends early is corrected as read, with a warning the user cannot miss.
TEST_F(Cli, ShortPixelDataIsWarnedAbout) {
  TBitmap p(4, 300, 24);
  for (int j = 0; j < 300; ++j)
    for (int i = 0; i < 4; ++i) p.SetPixel(i, j, MakeColor(200, 150 + j % 50, 100));
  std::vector<std::uint8_t> bytes = EncodeBmp(p);
  bytes.resize(54 + 12 * 212 + 5);  // 212 whole rows of 12 bytes and a piece of the next
  std::ofstream(Path("scan.bmp"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  Result r = Run({"detect", Path("scan.bmp")});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find(Path("scan.bmp") + ": pixel data ends after row 212 of 300; the rest reads as black"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("(detected in a damaged file)"), std::string::npos) << r.out;
  r = Run({"detect", "--json", Path("scan.bmp")});
  EXPECT_NE(r.out.find("\"detected_in_damaged_file\":true,\"warnings\":[\"pixel data ends after row 212"),
            std::string::npos)
      << r.out;
}

// Pictures with a colour table are corrected through the table: every pixel gets exactly the
// colour a 24-bit picture of the same pixels gets, and the file keeps its format and size.
TEST_F(Cli, ColourTablePicturesKeepEveryCorrectedColour) {
  for (const char* name : {"pal1.bmp", "pal4.bmp", "pal4rle.bmp", "pal8.bmp", "pal8rle.bmp", "pal8os2.bmp"}) {
    SCOPED_TRACE(name);
    const std::string in = std::string(DETINT_DATA_DIR) + "/bmpsuite/g/" + name;
    const Result r = Run({"additive", "-f", "--white", "250,240,200", "--black", "10,30,60", in, Path("out.bmp")});
    ASSERT_EQ(r.status, 0) << r.err;
    const TBitmap source = LoadBmp(in);
    TBitmap wide(source.Width(), source.Height(), 24);
    for (int i = 0; i < source.Width(); ++i)
      for (int j = 0; j < source.Height(); ++j) wide.SetPixel(i, j, source.Pixel(i, j));
    TBitmap expected = wide;
    const TAdditiveEstimate e = EstimateAdditive(TPoints{250, 240, 200, 10, 30, 60}, tmSRGB, test::kDisplay);
    RemoveAdditive(wide, expected, e, tmSRGB, test::kDisplay);
    const TBitmap out = LoadBmp(Path("out.bmp"));
    EXPECT_EQ(out.BitsPerPixel(), source.BitsPerPixel());
    EXPECT_EQ(fs::file_size(Path("out.bmp")), fs::file_size(in));
    EXPECT_TRUE(test::SamePixels(out, expected));
  }
}

// File names reach a terminal and a JSON parser harmlessly, whatever bytes they hold.
TEST_F(Cli, FileNamesCannotFoolATerminalOrAParser) {
  // The name holds a terminal sequence that sets the window's title, from the escape character to
  // the bell, and then the byte 0xff, which cannot occur in UTF-8.
  const std::string name = Path("evil\x1b]0;title\x07\xff.bmp");
  fs::copy_file(MakePicture("a.bmp"), name);
  Result r = Run({"detect", name});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_NE(r.out.find("evil\\x1b]0;title\\x07\\xff.bmp"), std::string::npos) << r.out;

  r = Run({"detect", "--json", name});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  // JSON text must be valid UTF-8, so the byte 0xff becomes the replacement character U+FFFD. That
  // loses the true name, which is why input_hex gives its bytes as well; the check below matches
  // just their end, as the folder before them varies.
  EXPECT_NE(r.out.find("evil\\u001b]0;title\\u0007\xEF\xBF\xBD.bmp\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"input_hex\":\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1b5d303b7469746c6507ff2e626d70\""), std::string::npos) << r.out;
}

// A batch interrupted by a signal at any moment leaves no temporary file, and each output is
// either absent or complete.
TEST_F(Cli, SignalsNeverLeaveHalfWrittenFiles) {
  std::vector<std::string> inputs;
  for (int k = 0; k < 4; ++k) {
    TBitmap p(2000, 1500, 24);
    for (int j = 0; j < 1500; j += 7)
      for (int i = 0; i < 2000; i += 3) p.SetPixel(i, j, MakeColor(40 + k * 20 + i % 150, 60 + j % 180, 90));
    inputs.push_back(Path("in" + std::to_string(k) + ".bmp"));
    SaveBmp(p, inputs.back());
  }
  const auto runInto = [&](const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<std::string> args = {DETINT_CLI, "additive", "--out-dir", folder.string()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  };
  const fs::path reference = dir_ / "reference";
  int status = 0;
  ASSERT_EQ(::waitpid(runInto(reference), &status, 0) > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);

  struct Case {
    int signal;
    int afterMs;
  };
  const Case cases[] = {{SIGINT, 0}, {SIGTERM, 15}, {SIGHUP, 40}, {SIGINT, 90}, {SIGTERM, 160}, {SIGHUP, 260}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << " after " << c.afterMs << " ms");
    const fs::path folder = dir_ / ("out-" + std::to_string(c.signal) + "-" + std::to_string(c.afterMs));
    const pid_t pid = runInto(folder);
    ::usleep(static_cast<useconds_t>(c.afterMs) * 1000);
    ::kill(pid, c.signal);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      SCOPED_TRACE(name);
      ASSERT_TRUE(fs::exists(reference / name));  // nothing but outputs, no temporary file
      EXPECT_EQ(test::ReadText(e.path()), test::ReadText(reference / name));
    }
  }
}

// An in-place save cut short leaves what its output held in a backup beside it: the next run says
// where and stops before any work; with --force it writes the output and keeps the backup.
TEST_F(Cli, AnInterruptedSaveIsToldAndItsBackupKept) {
  const std::string a = MakePicture("a.bmp");
  const std::string b = MakePicture("b.bmp", 24, MakeColor(9, 0, 0));
  const std::string out = Path("out.bmp");
  ASSERT_EQ(Run({"additive", a, out}).status, 0);
  // A second hard link: the output is written in place, as the save that was killed was.
  ASSERT_EQ(::link(out.c_str(), Path("link.bmp").c_str()), 0);
  // The backup is made by hand to stand for a save that was killed; its name is the output's with
  // a suffix.
  const std::string backup = Path("out.bmp.detint-backup");
  const std::vector<std::uint8_t> former = {'f', 'o', 'r', 'm', 'e', 'r'};
  test::WriteBytes(backup, former);
  // This is really the complete output of the first run. The test needs only that a refused run
  // leaves these bytes alone, so their being whole does not matter.
  const std::vector<std::uint8_t> halfWritten = test::ReadBytes(out);

  // The second name is a symbolic link to the output. The message must repeat the name as typed,
  // while the backup it points to lies beside the file that the link leads to.
  for (const std::string& name : {out, Path("link-to-out.bmp")}) {
    SCOPED_TRACE(name);
    if (name != out) {
      ASSERT_EQ(::symlink("out.bmp", name.c_str()), 0);
    }
    const Result r = Run({"additive", b, name});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("an earlier save into \"" + name + "\" was interrupted; what it held before is in \"" +
                         backup + "\"; add --force (-f)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test::ReadBytes(out), halfWritten);
  }

  const Result r = Run({"additive", "--force", b, out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("what it held before stays in \"" + backup + "\""), std::string::npos) << r.err;
  // The input b differs from a in its red levels, for instance 41 instead of 40, so the new output
  // can be told from the old one.
  EXPECT_NE(test::ReadBytes(out), halfWritten);
  // Both names still show the same bytes, so the save wrote into the existing file; renaming a new
  // file over out.bmp would have left link.bmp with the old picture.
  EXPECT_EQ(test::ReadBytes(Path("link.bmp")), test::ReadBytes(out));
  EXPECT_EQ(test::ReadBytes(backup), former);
  // The forced save must neither use up the earlier backup nor leave a second one once it has
  // succeeded.
  EXPECT_FALSE(fs::exists(Path("out.bmp.detint-backup-2")));
}

// Guards against an option missing from the help text. The list is kept by hand, so a new option
// is checked only after it is added here.
TEST_F(Cli, HelpExplainsEveryOption) {
  const Result r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--model", "--gamma", "--max", "--white", "--black", "--clip", "--out-dir", "--preset",
                             "--save-preset", "--json", "--force", "--quiet", "--version"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace detint
