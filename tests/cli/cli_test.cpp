// End-to-end tests of detint-cli: the built program on small BMP files, compared with the colour core.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "colour/additive.h"
#include "colour/detect.h"
#include "colour/multiplicative.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"

namespace detint {
namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out, err;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("detint-cli-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs detint-cli with the arguments (each quoted for the shell) and the C locale.
  Result Run(const std::vector<std::string>& args) const {
    std::string command = "LC_ALL=C '" DETINT_CLI "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >'" + Path("stdout") + "' 2>'" + Path("stderr") + "' </dev/null";
    Result r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(Path("stdout"));
    r.err = ReadFile(Path("stderr"));
    return r;
  }

  // A 7 x 5 24-bit picture of varied colours under a cast; its levels span 40..230 on red.
  std::string MakePicture(const std::string& name, int bits = 24, TColor tint = 0) const {
    TPicture p(7, 5, bits);
    for (int i = 0; i < 7; ++i) {
      for (int j = 0; j < 5; ++j) {
        p.SetPixel(i, j, MakeColor(40 + i * 30, 50 + j * 40, 40 + (i * j * 7) % 160) | tint);
      }
    }
    const std::string path = Path(name);
    SaveBmp(p, path);
    return path;
  }

  fs::path dir_;
};

void ExpectSamePixels(const TPicture& a, const TPicture& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int i = 0; i < a.Width(); ++i)
    for (int j = 0; j < a.Height(); ++j) ASSERT_EQ(a.Pixel(i, j), b.Pixel(i, j)) << i << "," << j;
}

const TDisplayParams kDefaults{2.02334, 2.126775, 1.970057, 61.3, 147.26, 11.52};

TEST_F(Cli, AdditiveWithTypedPointsMatchesTheColourCore) {
  const std::string in = MakePicture("in.bmp");
  for (const char* model : {"srgb", "gamma"}) {
    SCOPED_TRACE(model);
    const Result r = Run({"additive", in, Path("out.bmp"), "--model", model, "--white", "230,220,200",
                          "--black", "60,50,40"});
    ASSERT_EQ(r.status, 0) << r.err;
    const TTransferModel m = std::string(model) == "srgb" ? tmSRGB : tmMeasuredGamma;
    const TPicture source = LoadBmp(in);
    TPicture expected = source;
    const TAdditiveEstimate e = EstimateAdditive(TPoints{230, 220, 200, 60, 50, 40}, m, kDefaults);
    RemoveAdditive(source, expected, e, m, kDefaults);
    ExpectSamePixels(LoadBmp(Path("out.bmp")), expected);
    EXPECT_NE(r.out.find(m == tmSRGB ? "transparency  75 %" : "transparency  76 %"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(m == tmSRGB ? "colour        117 99 82" : "colour        121 97 82"), std::string::npos)
        << r.out;
  }
}

TEST_F(Cli, MultiplicativeWithDetectedPointsMatchesTheColourCore) {
  const std::string in = MakePicture("in.bmp");
  for (const char* model : {"srgb", "gamma"}) {
    SCOPED_TRACE(model);
    const Result r = Run({"multiplicative", in, Path("out.bmp"), "--model", model});
    ASSERT_EQ(r.status, 0) << r.err;
    const TTransferModel m = std::string(model) == "srgb" ? tmSRGB : tmMeasuredGamma;
    const TPicture source = LoadBmp(in);
    const TPoints p = DetectPoints(source);
    TPicture expected = source;
    const TMultiplicativeEstimate e = EstimateMultiplicative(p.BR, p.BG, p.BB, m, kDefaults);
    RemoveMultiplicative(source, expected, e, m, kDefaults);
    ExpectSamePixels(LoadBmp(Path("out.bmp")), expected);
    EXPECT_NE(r.out.find("(detected)"), std::string::npos);
  }
}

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
  json << "\"white\":[" << p.BR << ',' << p.BG << ',' << p.BB << "],\"white_detected\":true,\"black\":[" << p.DR
       << ',' << p.DG << ',' << p.DB << "]";
  EXPECT_NE(r.out.find(json.str()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"ok\":true"), std::string::npos);
}

TEST_F(Cli, PresetRoundTripCorrectsAnotherPictureLikeTheReference) {
  const std::string reference = MakePicture("ref.bmp");
  const std::string other = MakePicture("other.bmp", 24, 0x101010);
  Result r = Run({"additive", reference, Path("ref-out.bmp"), "--model", "gamma", "--gamma", "2.2,2.1,2.0",
                  "--save-preset", Path("cast.preset")});
  ASSERT_EQ(r.status, 0) << r.err;
  const TPoints p = DetectPoints(LoadBmp(reference));

  r = Run({"additive", other, Path("a.bmp"), "--preset", Path("cast.preset")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ostringstream white, black;
  white << p.BR << ',' << p.BG << ',' << p.BB;
  black << p.DR << ',' << p.DG << ',' << p.DB;
  r = Run({"additive", other, Path("b.bmp"), "--model", "gamma", "--gamma", "2.2,2.1,2.0", "--white", white.str(),
           "--black", black.str()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Path("a.bmp")), ReadFile(Path("b.bmp")));
  EXPECT_NE(r.out.find("(typed)"), std::string::npos);
}

TEST_F(Cli, AFailedPictureIsReportedAndTheRunGoesOn) {
  // A picture without red: its white point has red 0, so the multiplicative removal divides by
  // zero at the first pixel, while the next picture is corrected.
  TPicture noRed(3, 2, 24);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) noRed.SetPixel(i, j, MakeColor(0, 100 + i, 50 + j));
  SaveBmp(noRed, Path("nored.bmp"));
  const std::string good = MakePicture("good.bmp");
  fs::create_directories(dir_ / "out");
  const Result r = Run({"multiplicative", "--out-dir", Path("out"), Path("nored.bmp"), Path("missing.bmp"), good});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(Path("nored.bmp") + ": 不正な浮動小数点数演算命令"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(Path("missing.bmp") + ": ファイル "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("は開けません。"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "out" / "nored.bmp"));  // never a partial output
  EXPECT_TRUE(fs::exists(dir_ / "out" / "good.bmp"));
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
      {"bad model", {"additive", in, Path("o.bmp"), "--model", "p3"}, "--model is srgb or gamma"},
      {"two values", {"additive", in, Path("o.bmp"), "--white", "1,2"}, "takes three values"},
      {"bad point text", {"additive", in, Path("o.bmp"), "--white", "abc,2,3"}, "''abc'' は整数ではありません"},
      {"empty point text", {"additive", in, Path("o.bmp"), "--black", ",2,3"}, "'''' は整数ではありません"},
      {"bad gamma text", {"additive", in, Path("o.bmp"), "--model", "gamma", "--gamma", "2.2,x,2"},
       "'x' は浮動小数点数ではありません"},
      {"clip too large", {"detect", "--clip", "50", in}, "--clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("o.bmp")));
  }
}

TEST_F(Cli, OutDirNeverOverwritesAnInput) {
  const std::string in = MakePicture("in.bmp");
  const std::string before = ReadFile(in);
  const Result r = Run({"additive", "--out-dir", dir_.string(), in});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("overwrite the input"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(in), before);
}

TEST_F(Cli, HelpExplainsEveryOption) {
  const Result r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--model", "--gamma", "--max", "--white", "--black", "--clip", "--out-dir",
                             "--preset", "--save-preset", "--json"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace detint
