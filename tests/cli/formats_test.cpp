// End-to-end tests of detint-cli on PNG, JPEG, TIFF and WebP: the built program against the BMP
// path and the colour core; the input files are made with libvips.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vips/vips8>

#include "colour/additive.h"
#include "colour/multiplicative.h"
#include "colour_checks.h"
#include "files.h"
#include "formats/image.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "pixels.h"

namespace detint {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

// Runs the built command-line program on small generated pictures and checks its exit status, its
// messages and the pixels of the files it writes. The fixture gives each test a scratch directory,
// where inputs are written and where the program's two output streams are captured. Expected
// pixels come either from a run of the same command on BMP files or from calling the colour core
// directly in the test process. Results are read back through libvips and turned into the
// project's own image type, so that one comparison serves the different formats.
struct Result {
  int status = -1;
  std::string out, err;
};

// The helpers build file names under dir_, so a test can use plain names such as "in.png" without
// meeting those of another test.
class Formats : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, because the tests build and load libvips images
  // in this process as well as in the program they start.
  static void SetUpTestSuite() { formats::Start(); }

  void SetUp() override {
    // The process id and the test name together keep tests that run in parallel processes apart. A
    // directory left by an earlier run that had the same id is removed before the new one is made.
    dir_ = fs::temp_directory_path() / ("detint-formats-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The command goes through the shell with each argument in single quotes, so spaces are fine but
  // an argument must not contain a single quote itself. Both streams go to fixed names in the
  // scratch directory, so each run replaces the captured text of the one before; a test that reads
  // "stdout" directly must do so before it calls Run again.
  Result Run(const std::vector<std::string>& args) const {
    std::string command = "LC_ALL=C '" DETINT_CLI "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >'" + Path("stdout") + "' 2>'" + Path("stderr") + "' </dev/null";
    Result r;
    const int raw = std::system(command.c_str());
    // A shell that did not exit normally gives -1, which equals none of the statuses the tests
    // expect.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = test::ReadText(Path("stdout"));
    r.err = test::ReadText(Path("stderr"));
    return r;
  }

  // A 40 x 30 picture of varied levels (every band different), bands 1 to 4.
  static VImage Varied(int bands) {
    std::vector<std::uint8_t> samples;
    for (int j = 0; j < 30; ++j) {
      for (int i = 0; i < 40; ++i) {
        // The ranges are chosen to fit a byte, so the cast below loses nothing: with i up to 39
        // and j up to 29, the first value ends at 40 + 195 = 235, the second at 50 + 174 = 224,
        // and the third stays within 40 to 199.
        const int values[4] = {40 + i * 5, 50 + j * 6, 40 + (i * j * 7) % 160, (i * 13 + j * 29) % 256};
        // Grey pictures take the first value, and their alpha the last.
        for (int b = 0; b < bands; ++b)
          samples.push_back(static_cast<std::uint8_t>(values[bands <= 2 && b == 1 ? 3 : b]));
      }
    }
    VImage image = VImage::new_from_memory(samples.data(), samples.size(), 40, 30, bands, VIPS_FORMAT_UCHAR)
                       .copy(VImage::option()->set("interpretation",
                                                   bands <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
    // new_from_memory only refers to the samples vector, which dies when this function returns.
    // copy_memory gives the image pixels of its own, and must come before the return.
    return image.copy_memory();
  }

  // libvips picks the writer from the name's suffix. It also frees the options during the call, so
  // an option set can be passed only once.
  std::string Write(const VImage& image, const std::string& name, vips::VOption* options = nullptr) const {
    const std::string path = Path(name);
    image.write_to_file(path.c_str(), options);
    return path;
  }

  // The picture of a BMP file as libvips would hold it.
  std::string WriteBmpOf(const VImage& rgb, const std::string& name) const {
    TPicture p(rgb.width(), rgb.height(), 24);
    const formats::TImage samples = Samples(rgb);
    for (int j = 0; j < p.Height(); ++j) {
      for (int i = 0; i < p.Width(); ++i) p.SetPixel(i, j, samples.Pixel(i, j));
    }
    SaveBmp(p, Path(name));
    return Path(name);
  }

  // Takes the bytes as they are, one per sample, so the image must be 8-bit. The buffer from
  // write_to_memory belongs to the caller: it is copied first and then released with g_free.
  static formats::TImage Samples(const VImage& image) {
    std::size_t size = 0;
    void* memory = image.write_to_memory(&size);
    const auto* bytes = static_cast<const std::uint8_t*>(memory);
    std::vector<std::uint8_t> samples(bytes, bytes + size);
    g_free(memory);
    return formats::TImage::FromSamples(image.width(), image.height(), image.bands(), std::move(samples));
  }

  // Random access lets the picture be read in any order and more than once, which sequential
  // access would not allow.
  static VImage Load(const std::string& path) {
    return VImage::new_from_file(path.c_str(), VImage::option()->set("access", VIPS_ACCESS_RANDOM));
  }

  fs::path dir_;
};

// The additive removal with typed points, as the colour core makes it from a picture's colours.
test::TPixelRaster Corrected(const TRaster& source) {
  test::TPixelRaster expected(source.Width(), source.Height());
  // These six numbers are the ones in kTypedPoints; change both together, or the expected pixels
  // no longer belong to the options given to the program.
  const TAdditiveEstimate e = EstimateAdditive(TPoints{230, 220, 200, 60, 50, 40}, tmSRGB, test::kDisplay);
  RemoveAdditive(source, expected, e, tmSRGB, test::kDisplay);
  return expected;
}

// Fixed points give the runs that use them the same white and black whatever the input's format,
// so small differences in the decoded pixels cannot shift the points.
const std::vector<std::string> kTypedPoints = {"--white", "230,220,200", "--black", "60,50,40"};

std::vector<std::string> Args(std::vector<std::string> args, const std::vector<std::string>& more = {}) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST_F(Formats, LosslessOutputsHaveThePixelsOfTheBmpPath) {
  const VImage rgb = Varied(3);
  const std::string bmp = WriteBmpOf(rgb, "in.bmp");
  struct Case {
    const char* name;
    vips::VOption* options;
  };
  for (const char* command : {"additive", "multiplicative"}) {
    // The BMP result is the reference for this command. The second command writes to the names the
    // first one used, hence the -f on these runs.
    ASSERT_EQ(Run({command, bmp, Path("out.bmp"), "-f"}).status, 0);
    const TPicture expected = LoadBmp(Path("out.bmp"));
    // The list is built anew for each command, since writing the WebP input uses up its option
    // set.
    for (const Case& c :
         {Case{"png", nullptr}, Case{"tif", nullptr}, Case{"webp", VImage::option()->set("lossless", true)}}) {
      SCOPED_TRACE(std::string(command) + " " + c.name);
      const std::string in = Write(rgb, std::string("in.") + c.name, c.options);
      const std::string out = Path(std::string("out.") + c.name);
      const Result r = Run({command, "-f", in, out});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(test::SamePixels(Samples(Load(out)), expected));
      // A BMP input written in another format, and the other way round.
      ASSERT_EQ(Run({command, "-f", bmp, Path("from-bmp.") + c.name}).status, 0);
      EXPECT_TRUE(test::SamePixels(Samples(Load(Path("from-bmp.") + c.name)), expected));
      ASSERT_EQ(Run({command, "-f", in, Path("to.bmp")}).status, 0);
      EXPECT_TRUE(test::SamePixels(LoadBmp(Path("to.bmp")), expected));
    }
  }
}

TEST_F(Formats, JpegIsCloseToTheBmpPathAndTakesItsQuality) {
  const VImage rgb = Varied(3);
  const std::string bmp = WriteBmpOf(rgb, "in.bmp");
  const std::string jpg = Write(rgb, "in.jpg", VImage::option()->set("Q", 100));
  ASSERT_EQ(Run(Args({"additive", bmp, Path("out.bmp")}, kTypedPoints)).status, 0);
  ASSERT_EQ(Run(Args({"additive", jpg, Path("out-95.jpg")}, kTypedPoints)).status, 0);
  ASSERT_EQ(Run(Args({"additive", jpg, Path("out-20.jpg"), "--quality", "20"}, kTypedPoints)).status, 0);
  const TPicture exact = LoadBmp(Path("out.bmp"));
  const formats::TImage lossy = Samples(Load(Path("out-95.jpg")));
  double difference = 0;
  for (int j = 0; j < exact.Height(); ++j) {
    for (int i = 0; i < exact.Width(); ++i) {
      const TColor a = exact.Pixel(i, j), b = lossy.Pixel(i, j);
      difference += std::abs(RedOf(a) - RedOf(b)) + std::abs(GreenOf(a) - GreenOf(b)) + std::abs(BlueOf(a) - BlueOf(b));
    }
  }
  // The mean error per channel sample: 3 × 40 × 30 = 3600 samples, so the summed difference must
  // stay under 18000. Only the average is bounded, as JPEG may move single pixels further.
  EXPECT_LT(difference / (3.0 * exact.Width() * exact.Height()), 5.0);
  EXPECT_LT(fs::file_size(Path("out-20.jpg")), fs::file_size(Path("out-95.jpg")));
  // A JPEG's own pixels, corrected into a lossless format, are exactly the core's correction.
  ASSERT_EQ(Run(Args({"additive", jpg, Path("jpg.png")}, kTypedPoints)).status, 0);
  EXPECT_TRUE(test::SamePixels(Samples(Load(Path("jpg.png"))), Corrected(Samples(Load(jpg)))));
}

TEST_F(Formats, AlphaIsKeptAndGreyIsCorrectedAsRgb) {
  struct Case {
    int bands;
    int outBands;
    bool grey;
  };
  // Grey inputs gain two bands: grey with alpha goes from 2 to 4, and plain grey from 1 to 3.
  for (const Case& c : {Case{4, 4, false}, Case{2, 4, true}, Case{1, 3, true}}) {
    SCOPED_TRACE(c.bands);
    const VImage image = Varied(c.bands);
    const std::string in = Write(image, "in.png");
    const Result r = Run(Args({"additive", "-f", in, Path("out.png")}, kTypedPoints));
    ASSERT_EQ(r.status, 0) << r.err;
    const VImage out = Load(Path("out.png"));
    ASSERT_EQ(out.bands(), c.outBands);
    EXPECT_TRUE(test::SamePixels(Samples(out), Corrected(Samples(image))));
    // An even band count means the picture has alpha.
    if (c.bands % 2 == 0) {
      const formats::TImage before = Samples(image), after = Samples(out);
      for (std::size_t p = 0; p < 40 * 30; ++p) {
        // Alpha is the last sample of a pixel, and the two pictures may differ in band count. For
        // grey with alpha, pixel 1 has its alpha at 1 × 4 + 3 = 7 after the correction and at 1 ×
        // 2 + 1 = 3 before it.
        ASSERT_EQ(after.Samples8()[p * c.outBands + c.outBands - 1], before.Samples8()[p * c.bands + c.bands - 1]);
      }
    }
    const bool noted = r.out.find("note          grey picture corrected and written as RGB") != std::string::npos;
    // Checked both ways: the note must appear for grey pictures and must be absent for the RGB
    // one.
    EXPECT_EQ(noted, c.grey) << r.out;
    const Result json = Run(Args({"additive", "-f", in, Path("out.png"), "--json"}, kTypedPoints));
    EXPECT_EQ(json.out.find("\"notes\":[\"grey picture corrected and written as RGB\"]") != std::string::npos, c.grey)
        << json.out;
  }
  // Formats without transparency say that they drop it.
  Write(Varied(4), "in.png");
  const Result r = Run(Args({"additive", "-f", Path("in.png"), Path("out.jpg")}, kTypedPoints));
  // Dropping the alpha is a warning on standard error, not a failure.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("the alpha channel is dropped: JPEG holds no transparency"), std::string::npos) << r.err;
}

// A minimal EXIF block: one IFD with an image description.
std::vector<std::uint8_t> Exif(const std::string& description) {
  std::vector<std::uint8_t> b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x0E, 0x01, 2, 0};
  // The count includes the terminating zero and is written lowest byte first: "detint test
  // picture" has 19 characters, giving 20, 0, 0, 0.
  const auto count = static_cast<std::uint32_t>(description.size() + 1);
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(count >> (8 * k)));
  for (const int v : {26, 0, 0, 0, 0, 0, 0, 0}) b.push_back(static_cast<std::uint8_t>(v));
  b.insert(b.end(), description.begin(), description.end());
  b.push_back(0);
  return b;
}

// An absent field gives an empty string, as get_blob would throw. Callers therefore have to rule
// out an empty value before two results are compared.
std::string Blob(const VImage& image, const char* field) {
  if (image.get_typeof(field) == 0) return "";
  std::size_t size = 0;
  const void* data = image.get_blob(field, &size);
  return std::string(static_cast<const char*>(data), size);
}

TEST_F(Formats, IccProfileExifAndXmpAreCopied) {
  // libvips' own sRGB profile, attached by a transform to it.
  VImage image = Varied(3).icc_transform("srgb", VImage::option()->set("input_profile", "srgb")).copy_memory();
  const std::string icc = Blob(image, "icc-profile-data");
  // Without this check, a missing profile would be empty on both sides and the comparison below
  // would pass.
  ASSERT_GT(icc.size(), 128u);
  const std::vector<std::uint8_t> exif = Exif("detint test picture");
  const std::string xmp =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"detint-xmp\"/></rdf:RDF></x:xmpmeta>";
  vips_image_set_blob_copy(image.get_image(), "exif-data", exif.data(), exif.size());
  vips_image_set_blob_copy(image.get_image(), "xmp-data", xmp.data(), xmp.size());
  int withExif = 0;
  for (const char* format : {"png", "jpg", "tif", "webp"}) {
    SCOPED_TRACE(format);
    const std::string in = Write(image, std::string("in.") + format);
    const std::string out = Path(std::string("out.") + format);
    const Result r = Run({"multiplicative", "-f", in, out});
    ASSERT_EQ(r.status, 0) << r.err;
    const VImage written = Load(out);
    // The profile must come back byte for byte. EXIF and XMP are only searched for a marker text,
    // since libvips may rebuild the EXIF block when it saves.
    EXPECT_EQ(Blob(written, "icc-profile-data"), icc);
    // libvips writes no EXIF into TIFF files; where the input holds it, so does the output.
    if (!Blob(Load(in), "exif-data").empty()) {
      ++withExif;
      EXPECT_NE(Blob(written, "exif-data").find("detint test picture"), std::string::npos);
    }
    EXPECT_NE(Blob(written, "xmp-data").find("detint-xmp"), std::string::npos);
  }
  // The EXIF check is skipped for inputs that hold none, so this makes sure it really ran for at
  // least three of the four formats.
  EXPECT_GE(withExif, 3);
}

TEST_F(Formats, OutputNamesFormatsAndOptions) {
  const VImage rgb = Varied(3);
  const std::string a = WriteBmpOf(rgb, "a.bmp");
  const std::string b = Write(rgb, "b.jpg");
  fs::create_directories(dir_ / "same");
  fs::create_directories(dir_ / "png");
  // Without --format each output keeps its input's format; with it, both become PNG and take the
  // new suffix. The upper-case name shows that case does not matter.
  ASSERT_EQ(Run({"additive", "--out-dir", Path("same"), a, b}).status, 0);
  ASSERT_EQ(Run({"additive", "--out-dir", Path("png"), "--format", "PNG", a, b}).status, 0);
  const std::map<std::string, std::string> starts = {
      {"same/a.bmp", "BM"}, {"same/b.jpg", "\xFF\xD8"}, {"png/a.png", "\x89PNG"}, {"png/b.png", "\x89PNG"}};
  for (const auto& [name, start] : starts) {
    EXPECT_EQ(test::ReadText(Path(name)).substr(0, start.size()), start) << name;
  }
  // Standard output takes the input's format, or --format.
  ASSERT_EQ(Run({"additive", b, "-", "--format", "png"}).status, 0);
  EXPECT_EQ(test::ReadText(Path("stdout")).substr(0, 4), "\x89PNG");

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each message is a fragment to be found in standard error, so the text around it may change
  // freely.
  const Case refused[] = {
      {{"additive", a, Path("x.gif")}, "unknown picture format \".gif\""},
      {{"additive", "--out-dir", Path("png"), "--format", "gif", a}, "--format is bmp, png"},
      {{"additive", a, Path("x.png"), "--format", "jpg"}, "--format does not apply"},
      {{"additive", a, Path("x.jpg"), "--quality", "0"}, "--quality takes a whole number from 1 to 100"},
      {{"additive", a, Path("x.jpg"), "--quality", "101"}, "--quality takes a whole number from 1 to 100"},
      {{"additive", a, Path("x.jpg"), "--quality", "9x"}, "--quality takes a whole number from 1 to 100"},
      {{"additive", a, Path("x.jpg"), "--jobs", "0"}, "--jobs takes a whole number from 1 to 64"},
      {{"detect", a, "--quality", "90"}, "--quality does not apply"},
      {{"detect", a, "--format", "png"}, "--format does not apply"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.message);
    const Result r = Run(c.args);
    // Status 2 is for a refused command line; a picture that cannot be read gives 1, as the batch
    // test below expects.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The refusal must come before any output is created. No earlier step may write these three
    // names, or the check would fail for the wrong reason.
    EXPECT_FALSE(fs::exists(Path("x.gif")) || fs::exists(Path("x.png")) || fs::exists(Path("x.jpg")));
  }
}

TEST_F(Formats, JobsGiveTheSameFilesAndResultsInInputOrder) {
  std::vector<std::string> inputs;
  for (int k = 0; k < 6; ++k) {
    // Band count and file type advance together, so PNG gets grey, JPEG grey with alpha, TIFF RGB
    // and WebP RGB with alpha. The offset of 3k makes inputs of the same kind differ, such as 0
    // and 4, so swapped results would show.
    const VImage image = Varied(k % 4 + 1).linear(1.0, 3.0 * k).cast(VIPS_FORMAT_UCHAR);
    static const char* const kTypes[] = {"png", "jpg", "tif", "webp"};
    inputs.push_back(Write(image, "in" + std::to_string(k) + "." + kTypes[k % 4]));
  }
  // Damaged files among them (a PNG of garbage after its signature, a JPEG cut in half) and a
  // 16-bit PNG, which is corrected with the others.
  test::WriteBytes(Path("corrupt.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3, 4, 5, 6, 7, 8});
  const std::string jpeg = test::ReadText(Write(Varied(3), "whole.jpg"));
  test::WriteBytes(Path("cut.jpg"), std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
  // linear yields floating-point samples, hence the second cast. The highest level, 235, becomes
  // 60160 and still fits in 16 bits.
  Write(Varied(3)
            .cast(VIPS_FORMAT_USHORT)
            .linear(256.0, 0.0)
            .cast(VIPS_FORMAT_USHORT)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16)),
        "deep.png");
  // The second position counts the file already inserted: the order becomes in0, in1, corrupt,
  // in2, in3, cut, in4, in5, so each failure has good pictures on both sides.
  inputs.insert(inputs.begin() + 2, Path("corrupt.png"));
  inputs.insert(inputs.begin() + 5, Path("cut.jpg"));
  inputs.push_back(Path("deep.png"));
  WriteBmpOf(Varied(3), "last.bmp");
  inputs.push_back(Path("last.bmp"));

  std::map<std::string, std::map<std::string, std::string>> files;
  std::map<std::string, Result> results;
  for (const char* jobs : {"1", "2", "4"}) {
    for (const char* json : {"", "--json"}) {
      SCOPED_TRACE(std::string(jobs) + json);
      // An empty directory for each run keeps files of the previous one from being counted or
      // compared.
      fs::remove_all(dir_ / "out");
      fs::create_directories(dir_ / "out");
      std::vector<std::string> args = {"additive", "--out-dir", Path("out"), "--jobs", jobs};
      // An empty string stands for plain output and is left out, since Run would pass it on as an
      // empty argument.
      if (*json) args.push_back(json);
      const Result r = Run(Args(args, inputs));
      // Two damaged inputs make the whole run end with 1, although the other pictures are still
      // written.
      EXPECT_EQ(r.status, 1);
      for (const char* name : {"corrupt.png", "cut.jpg"}) {
        EXPECT_NE(r.err.find(Path(name) + ": cannot read the picture: "), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir_ / "out" / name));
      }
      EXPECT_TRUE(fs::exists(dir_ / "out" / "deep.png"));
      EXPECT_EQ(fs::exists(dir_ / "out" / "last.bmp"), true);
      std::map<std::string, std::string> written;
      for (const auto& e : fs::directory_iterator(dir_ / "out"))
        written[e.path().filename()] = test::ReadText(e.path());
      // Ten inputs less the two damaged ones.
      EXPECT_EQ(written.size(), 8u);
      // The first run of each output mode, with one job, becomes the reference for the runs with
      // two and four. The modes are kept apart because their reports differ. Comparing both
      // streams as whole texts also fixes the order of the results and messages.
      if (!files.count(json)) {
        files[json] = written;
        results[json] = r;
      } else {
        EXPECT_TRUE(written == files[json]);
        EXPECT_EQ(r.out, results[json].out);
        EXPECT_EQ(r.err, results[json].err);
      }
    }
  }
}

}  // namespace
}  // namespace detint
