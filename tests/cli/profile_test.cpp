// End-to-end tests of pictures corrected in the light of their own ICC profile: pictures encoded in
// real profiles under a known overlay or filter, made with LittleCMS' curves and libvips.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <vips/vips8>

#include "cli_harness.h"
#include "files.h"
#include "formats/sample_raster.h"
#include "formats/vips/vips_client.h"

namespace detint {
namespace {

using vips::VImage;
using Result = test::TCliResult;

std::string IccPath(const char* name) { return std::string("/usr/share/color/icc/") + name; }

// A linear RGB profile (gamma 1 on every channel), as LittleCMS makes it.
std::vector<std::uint8_t> LinearProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsWriteTag(h, cmsSigProfileDescriptionTag, nullptr);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Linear RGB");
  cmsWriteTag(h, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(h, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(h, bytes.data(), &size);
  cmsCloseProfile(h);
  cmsFreeToneCurve(linear);
  return bytes;
}

// A profile's three tone curves and their inverses, by LittleCMS: the light the test pictures are
// made in, independent of detint's own reading of the curves.
class TLight {
 public:
  explicit TLight(const std::vector<std::uint8_t>& icc) {
    cmsHPROFILE h = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int k = 0; k < 3; ++k) {
      curve_[k] = cmsDupToneCurve(static_cast<const cmsToneCurve*>(cmsReadTag(h, tags[k])));
      inverse_[k] = cmsReverseToneCurve(curve_[k]);
    }
    cmsCloseProfile(h);
  }
  ~TLight() {
    for (int k = 0; k < 3; ++k) {
      cmsFreeToneCurve(curve_[k]);
      cmsFreeToneCurve(inverse_[k]);
    }
  }
  TLight(const TLight&) = delete;
  TLight& operator=(const TLight&) = delete;

  double Decode(int k, int sample, int top) const {
    return cmsEvalToneCurveFloat(curve_[k], static_cast<float>(static_cast<double>(sample) / top));
  }
  int Encode(int k, double light, int top) const {
    const double x = cmsEvalToneCurveFloat(inverse_[k], static_cast<float>(std::clamp(light, 0.0, 1.0)));
    return static_cast<int>(std::clamp(std::nearbyint(x * top), 0.0, static_cast<double>(top)));
  }

 private:
  cmsToneCurve* curve_[3];
  cmsToneCurve* inverse_[3];
};

// A known cast in linear light: the overlay or filter colour's light and the transparency.
struct TCast {
  bool additive;
  double t;          // transparency, 0..1
  double colour[3];  // light of the overlay or filter colour
};

// The light a cast makes of a source light, and the source light the exact removal gives back.
double Covered(const TCast& c, int k, double source) {
  return c.additive ? c.t * source + (1 - c.t) * c.colour[k] : source * (c.t + (1 - c.t) * c.colour[k]);
}
double Removed(const TCast& c, int k, double seen) {
  const double source = c.additive ? (seen - (1 - c.t) * c.colour[k]) / c.t : seen / (c.t + (1 - c.t) * c.colour[k]);
  return std::max(source, 0.0);
}

class ProfilePictures : public test::TCliTest {
 protected:
  void SetUp() override {
    TCliTest::SetUp();
    formats::StartVipsModule();
  }

  // A grey ramp over every level and colour patches, black and white included, in samples of top
  // (255 or 65535), encoded in the profile's light and seen through the cast; written as a PNG
  // that carries the profile icc (none when it is empty).
  std::string CoveredPicture(const std::vector<std::uint8_t>& icc, const TLight& light, const TCast& cast, int top,
                             const std::string& name) const {
    const int width = 256, height = 4;
    std::vector<std::uint16_t> samples;
    for (int j = 0; j < height; ++j) {
      for (int i = 0; i < width; ++i) {
        const int levels[4][3] = {
            {i, i, i}, {i, 255 - i, 128}, {(i * 7) % 256, i, (i * 13) % 256}, {255 - i, (i * 5) % 256, i}};
        for (int k = 0; k < 3; ++k) {
          const double source = light.Decode(k, levels[j][k] * (top / 255), top);
          samples.push_back(static_cast<std::uint16_t>(light.Encode(k, Covered(cast, k, source), top)));
        }
      }
    }
    VImage image = top == 255 ? Image8(samples, width, height) : Image16(samples, width, height);
    image = image.copy();
    if (!icc.empty()) vips_image_set_blob_copy(image.get_image(), "icc-profile-data", icc.data(), icc.size());
    const std::string path = Path(name);
    image.write_to_file(path.c_str());
    return path;
  }

  static VImage Image8(const std::vector<std::uint16_t>& samples, int width, int height) {
    std::vector<std::uint8_t> bytes(samples.begin(), samples.end());
    return VImage::new_from_memory(bytes.data(), bytes.size(), width, height, 3, VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
  }
  static VImage Image16(const std::vector<std::uint16_t>& samples, int width, int height) {
    return VImage::new_from_memory(const_cast<std::uint16_t*>(samples.data()), samples.size() * 2, width, height, 3,
                                   VIPS_FORMAT_USHORT)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
        .copy_memory();
  }

  static std::vector<int> SamplesOf(const std::string& path) {
    VImage image = VImage::new_from_file(path.c_str(), VImage::option()->set("access", VIPS_ACCESS_RANDOM));
    std::size_t size = 0;
    void* memory = image.write_to_memory(&size);
    std::vector<int> samples;
    if (image.format() == VIPS_FORMAT_UCHAR) {
      const auto* p = static_cast<const std::uint8_t*>(memory);
      samples.assign(p, p + size);
    } else {
      const auto* p = static_cast<const std::uint16_t*>(memory);
      samples.assign(p, p + size / 2);
    }
    g_free(memory);
    return samples;
  }
};

// The integers after "key": in a JSON line, up to three.
std::vector<long> JsonNumbers(const std::string& json, const std::string& key) {
  std::vector<long> numbers;
  std::size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return numbers;
  at += key.size() + 3;
  if (json[at] == '[') ++at;
  while (numbers.size() < 3 && at < json.size() &&
         (std::isdigit(static_cast<unsigned char>(json[at])) || json[at] == '-')) {
    std::size_t used = 0;
    numbers.push_back(std::stol(json.substr(at, 24), &used));
    at += used;
    if (json[at] != ',') break;
    ++at;
  }
  return numbers;
}

// The cast as the exact estimate in the profile's light makes it from the picture's white and black
// points (samples of top): the additive transparency from the largest spread between them and
// the overlay from the black point; the filter's from the least white-point light.
TCast EstimateInLight(const TLight& light, bool additive, const std::vector<long>& white,
                      const std::vector<long>& black, int top) {
  TCast c{additive, 0, {0, 0, 0}};
  double lumB[3], lumD[3];
  for (int k = 0; k < 3; ++k) {
    lumB[k] = light.Decode(k, static_cast<int>(white[k]), top);
    lumD[k] = light.Decode(k, static_cast<int>(black[k]), top);
  }
  if (additive) {
    c.t = 1e-7;
    for (int k = 0; k < 3; ++k) c.t = std::max(c.t, lumB[k] - lumD[k]);
    c.t = std::min(c.t, 0.9999999);
    for (int k = 0; k < 3; ++k) c.colour[k] = std::max(lumD[k] / (1 - c.t), 0.0);
  } else {
    c.t = std::min({1.0, lumB[0], lumB[1], lumB[2]});
    c.t = std::clamp(c.t, 0.0, 0.999999);
    for (int k = 0; k < 3; ++k) c.colour[k] = std::max((lumB[k] - c.t) / (1 - c.t), 0.0);
  }
  return c;
}

// How far a correction is from the exact one in the profile's light: the error of the transparency
// (percent) against the cast laid over the picture, of the cast colour (levels) against it at 16
// bits and against the exact estimate from the picture's points at 8, and the largest error of any
// pixel (samples) against the exact removal of that estimate.
struct TErrors {
  double transparency = 0;
  double colour = 0;
  int pixel = 0;
};

TErrors Measure(const Result& r, const TLight& light, const TCast& cast, int top, const std::vector<int>& seen,
                const std::vector<int>& corrected) {
  TErrors e;
  const std::vector<long> transparency = JsonNumbers(r.out, "transparency");
  const std::vector<long> colour = JsonNumbers(r.out, "colour");
  const std::vector<long> white = JsonNumbers(r.out, "white");
  const std::vector<long> black = JsonNumbers(r.out, "black");
  const bool complete = transparency.size() == 1 && colour.size() == 3 && white.size() == 3 && black.size() == 3;
  EXPECT_TRUE(complete) << r.out;
  if (!complete) return {100, 255, 65535};
  e.transparency = std::fabs(transparency[0] - 100 * cast.t);
  // 8-bit points are rounded to whole levels, which moves the colour they give by up to a few
  // levels (the light of a level is divided by 1 − t); 16-bit points keep the cast laid over.
  const TCast estimate = EstimateInLight(light, cast.additive, white, black, top);
  const TCast& expected = top == 255 ? estimate : cast;
  const double perLevel = top / 255.0;  // the report's colour is in samples of the picture
  for (int k = 0; k < 3; ++k)
    e.colour = std::max(e.colour, std::abs(colour[k] - light.Encode(k, expected.colour[k], top)) / perLevel);
  for (std::size_t s = 0; s < seen.size(); ++s) {
    const int k = static_cast<int>(s % 3);
    const int exact = light.Encode(k, Removed(estimate, k, light.Decode(k, seen[s], top)), top);
    e.pixel = std::max(e.pixel, std::abs(corrected[s] - exact));
  }
  return e;
}

struct TProfileCase {
  const char* name;
  std::vector<std::uint8_t> icc;
  const char* description;  // as the report gives it; nullptr for an sRGB profile
};

std::vector<TProfileCase> Profiles() {
  return {
      {"Adobe RGB", test::ReadBytes(IccPath("colord/AdobeRGB1998.icc")), "Compatible with Adobe RGB (1998)"},
      {"ProPhoto RGB", test::ReadBytes(IccPath("colord/ProPhotoRGB.icc")), "ProPhoto RGB"},
      {"Rec. 709", test::ReadBytes(IccPath("colord/Rec709.icc")), "Rec. 709"},
      {"ECI RGB v2", test::ReadBytes(IccPath("colord/ECI-RGBv2.icc")), "eciRGB v2"},
      {"linear", LinearProfile(), "Linear RGB"},
      {"sRGB", test::ReadBytes(IccPath("colord/sRGB.icc")), nullptr},
  };
}

// A transparency of 60 % and colours in steps of 1/102 put the points of the linear picture on
// whole levels (0.4 × 255 = 102), so that its 8-bit points keep the cast whole; the filter has no
// blue light, so that its least proportion is its transparency.
const TCast kCasts[] = {
    {true, 0.6, {36 / 102.0, 20 / 102.0, 5 / 102.0}},
    {false, 0.6, {90 / 102.0, 40 / 102.0, 0.0}},
};

TEST_F(ProfilePictures, AutoCorrectsInTheProfilesLightAndSrgbDoesNot) {
  for (const TProfileCase& p : Profiles()) {
    const TLight light(p.icc);
    for (const TCast& cast : kCasts) {
      for (int top : {255, 65535}) {
        SCOPED_TRACE(std::string(p.name) + (cast.additive ? " additive " : " multiplicative ") + std::to_string(top));
        const std::string in = CoveredPicture(p.icc, light, cast, top, "in.png");
        const std::vector<int> seen = SamplesOf(in);
        const char* command = cast.additive ? "additive" : "multiplicative";
        const Result r = Run({command, "--json", "-f", "--model", "auto", in, Path("out.png")});
        ASSERT_EQ(r.status, 0) << r.err;
        if (p.description) {
          EXPECT_NE(r.out.find(std::string("\"model\":\"profile\",\"profile_description\":\"") + p.description + "\""),
                    std::string::npos)
              << r.out;
        } else {
          EXPECT_NE(r.out.find("\"model\":\"srgb\""), std::string::npos) << r.out;
        }
        const TErrors e = Measure(r, light, cast, top, seen, SamplesOf(Path("out.png")));
        EXPECT_LE(e.transparency, 1) << r.out;
        EXPECT_LE(e.colour, 1) << r.out;
        EXPECT_LE(e.pixel, top == 255 ? 1 : 257);
        if (!p.description) continue;
        // The same picture taken as sRGB is off somewhere: the test sees the light it checks.
        const Result srgb = Run({command, "--json", "-f", "--model", "srgb", in, Path("srgb.png")});
        ASSERT_EQ(srgb.status, 0) << srgb.err;
        const TErrors wrong = Measure(srgb, light, cast, top, seen, SamplesOf(Path("srgb.png")));
        EXPECT_TRUE(wrong.transparency > 1 || wrong.colour > 1 || wrong.pixel > (top == 255 ? 1 : 257))
            << wrong.transparency << " " << wrong.colour << " " << wrong.pixel;
      }
    }
  }
}

TEST_F(ProfilePictures, SrgbProfilesGiveTheBytesOfSrgb) {
  // One profile stores the sRGB curve as its parameters, the other as a table of 1024 entries.
  for (const char* file : {"colord/sRGB.icc", "sRGB.icc"}) {
    const std::vector<std::uint8_t> icc = test::ReadBytes(IccPath(file));
    const TLight light(icc);
    for (int top : {255, 65535}) {
      SCOPED_TRACE(std::string(file) + " " + std::to_string(top));
      const std::string in = CoveredPicture(icc, light, kCasts[0], top, "in.png");
      ASSERT_EQ(Run({"additive", "-f", "--model", "srgb", in, Path("srgb.png")}).status, 0);
      for (const char* model : {"auto", "profile"}) {
        const Result r = Run({"additive", "--json", "-f", "--model", model, in, Path("out.png")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"model\":\"srgb\""), std::string::npos) << r.out;
        EXPECT_EQ(test::ReadBytes(Path("out.png")), test::ReadBytes(Path("srgb.png"))) << model;
      }
    }
  }
}

TEST_F(ProfilePictures, AProfileThatGivesNoModel) {
  // A grey profile on an RGB picture, in an uncompressed TIFF (read by detint's own TIFF reader).
  const std::vector<std::uint8_t> grey = test::ReadBytes(IccPath("Gray.icc"));
  const std::vector<std::uint8_t> rgb = test::ReadBytes(IccPath("colord/Rec709.icc"));
  const TLight light(rgb);
  const std::string in = CoveredPicture(grey, light, kCasts[0], 255, "in.tif");
  ASSERT_EQ(Run({"additive", "-f", "--model", "srgb", in, Path("srgb.tif")}).status, 0);
  // Under auto it is corrected as sRGB, with a warning that names the profile.
  const Result r = Run({"additive", "-f", in, Path("out.tif")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("model         srgb\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("gives no transfer model: it is not an RGB profile, and the picture is RGB; corrected under the "
                       "sRGB curve"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(test::ReadBytes(Path("out.tif")), test::ReadBytes(Path("srgb.tif")));
  // Under profile it is the picture's failure, and nothing is written; so is a picture without a profile.
  const Result refused = Run({"additive", "--model", "profile", in, Path("refused.tif")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("gives no transfer model: it is not an RGB profile"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(Path("refused.tif")));
  VImage::new_from_file(Path("srgb.tif").c_str())
      .copy()
      .pngsave(Path("none.png").c_str(), VImage::option()->set("strip", true));
  const Result none = Run({"additive", "--model", "profile", Path("none.png"), Path("refused.png")});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("the picture carries no ICC profile, which --model profile needs"), std::string::npos)
      << none.err;
  EXPECT_FALSE(std::filesystem::exists(Path("refused.png")));
}

TEST_F(ProfilePictures, PicturesReadWholeAndPresetsUseTheirOwnProfile) {
  const std::vector<std::uint8_t> adobe = test::ReadBytes(IccPath("colord/AdobeRGB1998.icc"));
  const std::vector<std::uint8_t> prophoto = test::ReadBytes(IccPath("colord/ProPhotoRGB.icc"));
  const std::string first = CoveredPicture(adobe, TLight(adobe), kCasts[0], 255, "adobe.png");
  const std::string second = CoveredPicture(prophoto, TLight(prophoto), kCasts[0], 255, "prophoto.png");
  ASSERT_EQ(Run({"additive", first, Path("first.png"), "--save-preset", Path("cast.preset")}).status, 0);
  EXPECT_NE(test::ReadText(Path("cast.preset")).find("model = auto"), std::string::npos);
  // The preset's points, in the second picture's light; read from standard input, the picture is
  // held whole rather than read in passes.
  const Result byPreset = Run({"additive", "--preset", Path("cast.preset"), "-", Path("second.png")}, second);
  ASSERT_EQ(byPreset.status, 0) << byPreset.err;
  EXPECT_NE(byPreset.out.find("model         profile: ProPhoto RGB\n"), std::string::npos) << byPreset.out;
  const Result streamed = Run({"additive", "--preset", Path("cast.preset"), second, Path("streamed.png")});
  ASSERT_EQ(streamed.status, 0) << streamed.err;
  EXPECT_EQ(SamplesOf(Path("second.png")), SamplesOf(Path("streamed.png")));
}

// With typed points a batch shares one estimate per light, and its 16-bit table: each picture still
// gets the table of its own profile, as when it is corrected alone.
TEST_F(ProfilePictures, ABatchOfSixteenBitPicturesKeepsEachProfilesTable) {
  const std::vector<std::uint8_t> adobe = test::ReadBytes(IccPath("colord/AdobeRGB1998.icc"));
  const std::vector<std::uint8_t> linear = LinearProfile();
  const std::vector<std::uint8_t> none;
  const std::vector<std::string> names = {"a-adobe.png", "b-linear.png", "c-none.png", "d-adobe.png"};
  const std::vector<const std::vector<std::uint8_t>*> profiles = {&adobe, &linear, &none, &adobe};
  std::filesystem::create_directories(Path("alone"));
  std::filesystem::create_directories(Path("batch"));
  std::vector<std::string> batch = {"additive", "--white", "240,230,220", "--black",    "30,20,10",
                                    "--jobs",   "1",       "--out-dir",   Path("batch")};
  const TLight light(adobe);  // the light the pictures are made in; any would do
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string in = CoveredPicture(*profiles[k], light, kCasts[0], 65535, names[k]);
    const Result alone =
        Run({"additive", "--white", "240,230,220", "--black", "30,20,10", in, Path("alone/" + names[k])});
    ASSERT_EQ(alone.status, 0) << alone.err;
    batch.push_back(in);
  }
  const Result r = Run(batch);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SamplesOf(Path("batch/" + name)), SamplesOf(Path("alone/" + name)));
  }
}

TEST_F(ProfilePictures, AGreyPictureTakesItsGreyProfilesCurve) {
  const std::vector<std::uint8_t> grey = test::ReadBytes(IccPath("Gray.icc"));
  std::vector<std::uint8_t> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[i] = static_cast<std::uint8_t>(i);
  VImage image = VImage::new_from_memory(ramp.data(), ramp.size(), 256, 1, 1, VIPS_FORMAT_UCHAR)
                     .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))
                     .copy_memory();
  vips_image_set_blob_copy(image.get_image(), "icc-profile-data", grey.data(), grey.size());
  image.write_to_file(Path("grey.png").c_str());
  const Result r =
      Run({"additive", "--json", "--white", "240,240,240", "--black", "30,30,30", Path("grey.png"), Path("out.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"model\":\"profile\",\"profile_description\":\"Gray\""), std::string::npos) << r.out;
}

}  // namespace
}  // namespace detint
