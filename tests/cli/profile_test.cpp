// End-to-end tests of pictures corrected in the light of their own ICC profile, or of what else their
// file declares (PNG chunks, the EXIF marking of Adobe RGB): pictures encoded in that light under a
// known overlay or filter, made with LittleCMS' curves (or the power of a declared gamma, in double
// precision) and libvips; their outputs read back by libvips, LittleCMS and Pillow.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <vips/vips8>

#include "cli_harness.h"
#include "files.h"
#include "formats/sample_raster.h"
#include "formats/vips/vips_client.h"
#include "light_blocks.h"
#include "made_profiles.h"

namespace detint {
namespace {

using vips::VImage;
using Result = test::TCliResult;

std::string IccPath(const char* name) { return std::string("/usr/share/color/icc/") + name; }

// A linear RGB profile (gamma 1 on every channel), as LittleCMS makes it.
std::vector<std::uint8_t> LinearProfile() { return test::PowerRgbProfile(1.0, test::kPlainPrimaries, "Linear RGB"); }

// A profile's three tone curves and their inverses, by LittleCMS: the light the test pictures are
// made in, independent of detint's own reading of the curves.
class TLight {
 public:
  // The power gamma on every channel, computed in double precision.
  explicit TLight(double gamma) : gamma_(gamma) {}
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
    if (gamma_ > 0) return;
    for (int k = 0; k < 3; ++k) {
      cmsFreeToneCurve(curve_[k]);
      cmsFreeToneCurve(inverse_[k]);
    }
  }
  TLight(const TLight&) = delete;
  TLight& operator=(const TLight&) = delete;

  double Decode(int k, int sample, int top) const {
    if (gamma_ > 0) return std::pow(static_cast<double>(sample) / top, gamma_);
    return cmsEvalToneCurveFloat(curve_[k], static_cast<float>(static_cast<double>(sample) / top));
  }
  int Encode(int k, double light, int top) const {
    const double x = gamma_ > 0 ? std::pow(std::clamp(light, 0.0, 1.0), 1 / gamma_)
                                : cmsEvalToneCurveFloat(inverse_[k], static_cast<float>(std::clamp(light, 0.0, 1.0)));
    return static_cast<int>(std::clamp(std::nearbyint(x * top), 0.0, static_cast<double>(top)));
  }

 private:
  double gamma_ = 0;  // a power curve, or the profile's curves when 0
  cmsToneCurve* curve_[3] = {};
  cmsToneCurve* inverse_[3] = {};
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

// Adobe RGB (1998)'s tone curve, as Adobe defines the colour space.
constexpr double kAdobeGamma = 2.0 + 51.0 / 256;

// What Pillow sees of a picture file's light: light_of.py's JSON line.
std::string PillowLight(const std::string& path) {
  const std::string out = path + ".pillow";
  const std::string command = "/usr/bin/python3 '" DETINT_LIGHT_OF "' '" + path + "' >'" + out + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << test::ReadText(out);
  return test::ReadText(out);
}

// The ICC profile of a picture file as libvips reads it, and the light of its first tone curve (red,
// or grey) at x by LittleCMS; -1 without a profile or curve.
std::vector<std::uint8_t> IccOf(const std::string& path) {
  VImage image = VImage::new_from_file(path.c_str());
  if (image.get_typeof("icc-profile-data") == 0) return {};
  std::size_t size = 0;
  const void* data = image.get_blob("icc-profile-data", &size);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return {bytes, bytes + size};
}
double CurveAt(const std::vector<std::uint8_t>& icc, double x) {
  if (icc.empty()) return -1;
  cmsHPROFILE h = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  if (h == nullptr) return -1;
  const cmsTagSignature tag = cmsGetColorSpace(h) == cmsSigGrayData ? cmsSigGrayTRCTag : cmsSigRedTRCTag;
  const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(h, tag));
  const double y = curve != nullptr ? cmsEvalToneCurveFloat(curve, static_cast<float>(x)) : -1;
  cmsCloseProfile(h);
  return y;
}

// One declaration of light, as a file holds it.
struct TDeclarationCase {
  const char* name;
  bool jpeg;                      // a JPEG (8 bits) rather than a PNG (8 and 16)
  std::vector<std::uint8_t> icc;  // the profile beside the marks; none when empty
  test::TBytes pngChunks;         // after IHDR
  test::TBytes exif;              // the EXIF block
  double gamma;                   // the light's power; 0: the light of icc, or of sRGB without one
  const char* model;              // as the JSON report names the light
  const char* pillowPng;          // what Pillow sees in a PNG output
  const char* pillowTiff;         // and in a TIFF output
  double tiffGamma;               // the TIFF output's profile's power; 0: a profile given, -1: none
};

std::vector<TDeclarationCase> Declarations() {
  using test::Big32s;
  using test::PngChunk;
  const test::TBytes gama10 = PngChunk("gAMA", Big32s({100000}));
  const test::TBytes gama18 = PngChunk("gAMA", Big32s({55556}));
  const test::TBytes gama22 = PngChunk("gAMA", Big32s({45455}));
  // Adobe RGB's primaries under D65, so that the profile made of them differs from sRGB's.
  test::TBytes chrm = PngChunk("cHRM", Big32s({31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000}));
  chrm.insert(chrm.end(), gama22.begin(), gama22.end());
  test::TBytes srgb = PngChunk("sRGB", {0});
  srgb.insert(srgb.end(), gama22.begin(), gama22.end());
  const std::vector<std::uint8_t> adobe = test::ReadBytes(IccPath("colord/AdobeRGB1998.icc"));
  const std::vector<std::uint8_t> prophoto = test::ReadBytes(IccPath("colord/ProPhotoRGB.icc"));
  const test::TBytes r03 = test::ExifBlock(65535, "R03");
  return {
      {"gAMA 1.0",
       false,
       {},
       gama10,
       {},
       1.0,
       "\"model\":\"png-gama\",\"gamma\":1.0",
       "\"gamma\": 1.0,",
       "\"icc\": \"gamma 1.0 (PNG gAMA)\"",
       1.0},
      {"gAMA 1/1.8",
       false,
       {},
       gama18,
       {},
       100000.0 / 55556,
       "\"model\":\"png-gama\",\"gamma\":1.8",
       "\"gamma\": 0.55556,",
       "\"icc\": \"gamma 1.8 (PNG gAMA)\"",
       100000.0 / 55556},
      {"cHRM and gAMA 1/2.2",
       false,
       {},
       chrm,
       {},
       100000.0 / 45455,
       "\"model\":\"png-gama\",\"gamma\":2.2",
       "\"chromaticity\": [0.3127, 0.329, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06], \"gamma\": 0.45455,",
       "\"icc\": \"gamma 2.2 (PNG gAMA, cHRM)\"",
       100000.0 / 45455},
      {"sRGB chunk", false, {}, srgb, {}, 0, "\"model\":\"png-srgb\"", "\"srgb\": 0", "{\"mode\": \"RGB\"}", -1},
      {"iCCP beside gAMA",
       false,
       adobe,
       gama10,
       {},
       0,
       "\"model\":\"profile\",\"profile_description\":\"Compatible with Adobe RGB (1998)\"",
       "\"icc\": \"Compatible with Adobe RGB (1998)\"",
       "\"icc\": \"Compatible with Adobe RGB (1998)\"",
       0},
      {"R03 without a profile",
       true,
       {},
       {},
       r03,
       kAdobeGamma,
       "\"model\":\"exif-adobe-rgb\",\"gamma\":2.1992",
       "\"icc\": \"Adobe RGB (1998)\"",
       "\"icc\": \"Adobe RGB (1998)\"",
       kAdobeGamma},
      {"R03 with an ICC profile",
       true,
       prophoto,
       {},
       r03,
       0,
       "\"model\":\"profile\",\"profile_description\":\"ProPhoto RGB\"",
       "\"icc\": \"ProPhoto RGB\"",
       "\"icc\": \"ProPhoto RGB\"",
       0},
  };
}

TEST_F(ProfilePictures, EachDeclarationOfLightCorrectsAndIsWrittenInThatLight) {
  const std::vector<std::uint8_t> srgbIcc = test::ReadBytes(IccPath("colord/sRGB.icc"));
  for (const TDeclarationCase& c : Declarations()) {
    const std::unique_ptr<TLight> light =
        c.gamma > 0 ? std::make_unique<TLight>(c.gamma) : std::make_unique<TLight>(c.icc.empty() ? srgbIcc : c.icc);
    for (const TCast& cast : kCasts) {
      for (int top : c.jpeg ? std::vector<int>{255} : std::vector<int>{255, 65535}) {
        SCOPED_TRACE(std::string(c.name) + (cast.additive ? " additive " : " multiplicative ") + std::to_string(top));
        std::string in = CoveredPicture(c.icc, *light, cast, top, "covered.png");
        if (c.jpeg) {
          VImage image = VImage::new_from_file(in.c_str()).copy();
          vips_image_set_blob_copy(image.get_image(), "exif-data", c.exif.data(), c.exif.size());
          in = Path("in.jpg");
          image.jpegsave(in.c_str(), VImage::option()->set("Q", 100));
        } else {
          in = Path("in.png");
          test::WriteBytes(in, test::WithChunksAfterHeader(test::ReadBytes(Path("covered.png")), c.pngChunks));
        }
        const std::vector<int> seen = SamplesOf(in);
        const char* command = cast.additive ? "additive" : "multiplicative";
        const Result r = Run({command, "--json", "-f", in, Path("out.png")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.model), std::string::npos) << r.out;
        const TErrors e = Measure(r, *light, cast, top, seen, SamplesOf(Path("out.png")));
        if (c.jpeg) {
          // JPEG moves the points by its own error: the transparency is the exact estimate's from them.
          const TCast exact =
              EstimateInLight(*light, cast.additive, JsonNumbers(r.out, "white"), JsonNumbers(r.out, "black"), top);
          const std::vector<long> transparency = JsonNumbers(r.out, "transparency");
          ASSERT_EQ(transparency.size(), 1u);
          EXPECT_LE(std::fabs(transparency[0] - 100 * exact.t), 1) << r.out;
        } else {
          EXPECT_LE(e.transparency, 1) << r.out;
          EXPECT_LE(e.colour, 1) << r.out;
        }
        EXPECT_LE(e.pixel, top == 255 ? 1 : 257);
        // Held whole, from standard input, it is corrected and written alike.
        ASSERT_EQ(Run({command, "-f", "-", Path("whole.png")}, in).status, 0);
        EXPECT_EQ(SamplesOf(Path("whole.png")), SamplesOf(Path("out.png")));
        EXPECT_EQ(PillowLight(Path("whole.png")), PillowLight(Path("out.png")));
        // The declaration is the picture's own light under profile too.
        const Result own = Run({command, "-f", "--model", "profile", in, Path("own.png")});
        ASSERT_EQ(own.status, 0) << own.err;
        EXPECT_EQ(test::ReadBytes(Path("own.png")), test::ReadBytes(Path("out.png")));
        // The outputs declare the light they were corrected in.
        EXPECT_NE(PillowLight(Path("out.png")).find(c.pillowPng), std::string::npos) << PillowLight(Path("out.png"));
        ASSERT_EQ(Run({command, "-f", in, Path("out.tif")}).status, 0);
        EXPECT_NE(PillowLight(Path("out.tif")).find(c.pillowTiff), std::string::npos) << PillowLight(Path("out.tif"));
        // BMP holds none of them: the user is told what is dropped.
        const Result bmp = Run({command, "-f", in, Path("out.bmp")});
        ASSERT_EQ(bmp.status, 0) << bmp.err;
        if (!c.pngChunks.empty()) {
          EXPECT_NE(bmp.err.find("the metadata is dropped: BMP holds no "), std::string::npos) << bmp.err;
          EXPECT_NE(bmp.err.find("PNG "), std::string::npos) << bmp.err;
        }
        const std::vector<std::uint8_t> tiffIcc = IccOf(Path("out.tif"));
        if (c.tiffGamma > 0) {
          EXPECT_NEAR(CurveAt(tiffIcc, 0.5), std::pow(0.5, c.tiffGamma), 1e-3);
        } else if (c.tiffGamma == 0) {
          EXPECT_EQ(tiffIcc, c.icc);
        } else {
          EXPECT_TRUE(tiffIcc.empty());
        }
      }
    }
  }
}

TEST_F(ProfilePictures, DeclarationsThatCannotBeUsedAreWarnedOfAndPassed) {
  using test::Big32s;
  using test::PngChunk;
  struct Case {
    const char* name;
    test::TBytes chunks;
    const char* model;
    const char* warning;
  };
  const test::TBytes gama18 = PngChunk("gAMA", Big32s({55556}));
  test::TBytes badSrgb = PngChunk("sRGB", {9});
  badSrgb.insert(badSrgb.end(), gama18.begin(), gama18.end());
  test::TBytes shortChrm = PngChunk("cHRM", Big32s({31270, 32900, 64000}));
  shortChrm.insert(shortChrm.end(), gama18.begin(), gama18.end());
  const Case cases[] = {
      {"gAMA 0", PngChunk("gAMA", Big32s({0})), "\"model\":\"srgb\"", "the PNG gAMA chunk gives a gamma of 0; ignored"},
      {"an absurd gAMA", PngChunk("gAMA", Big32s({0xffffffffu})), "\"model\":\"srgb\"",
       "the PNG gAMA chunk gives a gamma of 42949.67, beyond 1/8 .. 8; ignored"},
      {"a damaged gAMA", PngChunk("gAMA", Big32s({100000}), false), "\"model\":\"srgb\"",
       "the PNG gAMA chunk is damaged (its CRC does not match); ignored"},
      {"an sRGB chunk of no intent before gAMA", badSrgb, "\"model\":\"png-gama\",\"gamma\":1.8",
       "the PNG sRGB chunk holds no rendering intent PNG defines; ignored"},
      {"a truncated cHRM beside gAMA", shortChrm, "\"model\":\"png-gama\",\"gamma\":1.8",
       "the PNG cHRM chunk is truncated; ignored"},
  };
  const std::vector<std::uint8_t> none;
  const TLight light(1.0);
  CoveredPicture(none, light, kCasts[0], 255, "covered.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(Path("in.png"), test::WithChunksAfterHeader(test::ReadBytes(Path("covered.png")), c.chunks));
    const Result r = Run({"additive", "--json", "-f", Path("in.png"), Path("out.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.model), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
  }
  // A malformed EXIF block, its own APP1 segment after the JPEG's start (libvips would write the
  // block anew): the JPEG is corrected as sRGB, with a warning.
  VImage::new_from_file(Path("covered.png").c_str()).jpegsave(Path("plain.jpg").c_str());
  const test::TBytes plain = test::ReadBytes(Path("plain.jpg"));
  const std::pair<test::TBytes, const char*> blocks[] = {
      {test::ExifBlock(65535, "R03", true, 4000),
       "the EXIF block links to an interoperability directory that cannot be read; ignored"},
      {test::TBytes{'E', 'x', 'i', 'f', 0, 0}, "the EXIF block cannot be read; ignored"},
  };
  for (const auto& [exif, warning] : blocks) {
    test::TBytes jpeg(plain.begin(), plain.begin() + 2);
    const std::size_t length = exif.size() + 2;
    jpeg.insert(jpeg.end(), {0xff, 0xe1, std::uint8_t(length >> 8), std::uint8_t(length & 0xff)});
    jpeg.insert(jpeg.end(), exif.begin(), exif.end());
    jpeg.insert(jpeg.end(), plain.begin() + 2, plain.end());
    test::WriteBytes(Path("in.jpg"), jpeg);
    const Result r = Run({"additive", "--json", "-f", Path("in.jpg"), Path("out.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"model\":\"srgb\""), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
  }
}

TEST_F(ProfilePictures, AGreyPictureStaysGreyWithItsProfileOrBecomesRgbWithItsCurve) {
  for (double gamma : {1.0, 1.8, 2.2}) {
    const std::vector<std::uint8_t> icc = test::GreyProfile(gamma, "Grey " + std::to_string(gamma).substr(0, 3));
    const TLight light(gamma);
    const TCast cast{true, 0.6, {30 / 102.0, 30 / 102.0, 30 / 102.0}};  // grey: the result stays grey
    for (int top : {255, 65535}) {
      SCOPED_TRACE(std::to_string(gamma) + " " + std::to_string(top));
      std::vector<std::uint16_t> samples;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 256; ++i)
          samples.push_back(static_cast<std::uint16_t>(
              light.Encode(0, Covered(cast, 0, light.Decode(0, (j == 0 ? i : 255 - i) * (top / 255), top)), top)));
      VImage image = top == 255
                         ? VImage::new_from_memory(std::vector<std::uint8_t>(samples.begin(), samples.end()).data(),
                                                   samples.size(), 256, 2, 1, VIPS_FORMAT_UCHAR)
                               .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))
                               .copy_memory()
                         : VImage::new_from_memory(samples.data(), samples.size() * 2, 256, 2, 1, VIPS_FORMAT_USHORT)
                               .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16))
                               .copy_memory();
      vips_image_set_blob_copy(image.get_image(), "icc-profile-data", icc.data(), icc.size());
      image.write_to_file(Path("grey.png").c_str());
      const std::vector<int> grey = SamplesOf(Path("grey.png"));
      std::vector<int> seen;
      for (const int s : grey) seen.insert(seen.end(), {s, s, s});
      // Detected points are grey: the result is grey, written with the grey profile.
      for (const char* input : {"grey.png", "-"}) {  // in passes over the file, and held whole
        const bool whole = std::string(input) == "-";
        const Result r = whole ? Run({"additive", "--json", "-f", "-", Path("out.png")}, Path("grey.png"))
                               : Run({"additive", "--json", "-f", Path("grey.png"), Path("out.png")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"notes\":[\"grey picture written grey with its ICC profile\"]"), std::string::npos)
            << r.out;
        EXPECT_EQ(VImage::new_from_file(Path("out.png").c_str()).bands(), 1);
        EXPECT_EQ(IccOf(Path("out.png")), icc);
        EXPECT_NE(PillowLight(Path("out.png")).find("\"icc_space\": \"GRAY\""), std::string::npos);
        std::vector<int> corrected;
        for (const int s : SamplesOf(Path("out.png"))) corrected.insert(corrected.end(), {s, s, s});
        const TErrors e = Measure(r, light, cast, top, seen, corrected);
        EXPECT_LE(e.pixel, top == 255 ? 1 : 257) << whole;
      }
      if (top == 255) {
        // A grey JPEG: written grey with its profile, corrected within a level of the exact removal.
        image.jpegsave(Path("grey.jpg").c_str(), VImage::option()->set("Q", 100));
        std::vector<int> seenJpeg;
        for (const int s : SamplesOf(Path("grey.jpg"))) seenJpeg.insert(seenJpeg.end(), {s, s, s});
        const Result r = Run({"additive", "--json", "-f", Path("grey.jpg"), Path("jpeg.png")});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<int> corrected;
        for (const int s : SamplesOf(Path("jpeg.png"))) corrected.insert(corrected.end(), {s, s, s});
        EXPECT_LE(Measure(r, light, cast, top, seenJpeg, corrected).pixel, 1);
        ASSERT_EQ(Run({"additive", "-f", Path("grey.jpg"), Path("out.jpg")}).status, 0);
        EXPECT_EQ(VImage::new_from_file(Path("out.jpg").c_str()).bands(), 1);
        EXPECT_EQ(IccOf(Path("out.jpg")), icc);
      }
      // Typed points of a colour: the result is RGB, with an RGB profile of the grey curve.
      for (const char* input : {"grey.png", "-"}) {
        const bool whole = std::string(input) == "-";
        const std::vector<std::string> typed = {"additive",    "--json",  "-f",     "--white",
                                                "250,240,230", "--black", "20,10,5"};
        std::vector<std::string> args = typed;
        args.insert(args.end(), {whole ? "-" : Path("grey.png"), Path("rgb.png")});
        const Result r = whole ? Run(args, Path("grey.png")) : Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("written with an RGB ICC profile of the grey profile's curve"), std::string::npos)
            << r.out;
        EXPECT_EQ(VImage::new_from_file(Path("rgb.png").c_str()).bands(), 3);
        const std::string pillow = PillowLight(Path("rgb.png"));
        EXPECT_NE(pillow.find("\"icc_space\": \"RGB\""), std::string::npos) << pillow;
        EXPECT_NEAR(CurveAt(IccOf(Path("rgb.png")), 0.5), std::pow(0.5, gamma), 1e-3);
        const TErrors e = Measure(r, light, {true, 0, {0, 0, 0}}, top, seen, SamplesOf(Path("rgb.png")));
        EXPECT_LE(e.pixel, top == 255 ? 1 : 257) << whole;
      }
    }
  }
}

TEST_F(ProfilePictures, AGreyPictureWithAlphaStaysGreyWithItsAlpha) {
  const std::vector<std::uint8_t> icc = test::GreyProfile(2.2, "Grey 2.2");
  std::vector<std::uint8_t> samples;
  for (int i = 0; i < 256; ++i) samples.insert(samples.end(), {std::uint8_t(i), std::uint8_t(255 - i)});
  VImage image = VImage::new_from_memory(samples.data(), samples.size(), 256, 1, 2, VIPS_FORMAT_UCHAR)
                     .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))
                     .copy_memory();
  vips_image_set_blob_copy(image.get_image(), "icc-profile-data", icc.data(), icc.size());
  image.write_to_file(Path("grey.png").c_str());
  for (const char* input : {"file", "-"}) {
    SCOPED_TRACE(input);
    const bool whole = std::string(input) == "-";
    const Result r = whole ? Run({"additive", "-f", "-", Path("out.png")}, Path("grey.png"))
                           : Run({"additive", "-f", Path("grey.png"), Path("out.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const VImage out = VImage::new_from_file(Path("out.png").c_str());
    EXPECT_EQ(out.bands(), 2);
    EXPECT_EQ(IccOf(Path("out.png")), icc);
    const std::vector<int> corrected = SamplesOf(Path("out.png"));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(corrected[2 * i + 1], 255 - i) << i;
  }
}

TEST_F(ProfilePictures, ABmpOutputIsTurnedTheRightWayUpAndOtherOutputsKeepTheirOrientation) {
  // An asymmetric picture, 5 x 3, every pixel a colour of its own.
  std::vector<std::uint8_t> samples;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 5; ++i)
      samples.insert(samples.end(), {std::uint8_t(40 * i + 20), std::uint8_t(70 * j + 30), 99});
  const VImage base = VImage::new_from_memory(samples.data(), samples.size(), 5, 3, 3, VIPS_FORMAT_UCHAR)
                          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                          .copy_memory();
  const std::vector<std::string> typed = {"additive", "-f", "--white", "250,240,230", "--black", "20,10,5"};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    VImage image = base.copy();
    image.set("orientation", orientation);
    image.jpegsave(Path("in.jpg").c_str());
    // The reference: libvips' own turn of the picture, with no orientation left.
    VImage::new_from_file(Path("in.jpg").c_str())
        .autorot()
        .pngsave(Path("upright.png").c_str(), VImage::option()->set("strip", true));
    std::vector<std::string> args = typed;
    args.insert(args.end(), {Path("in.jpg"), Path("out.bmp")});
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    args = typed;
    args.insert(args.end(), {Path("upright.png"), Path("upright.bmp")});
    ASSERT_EQ(Run(args).status, 0);
    EXPECT_EQ(test::ReadBytes(Path("out.bmp")), test::ReadBytes(Path("upright.bmp")));
    EXPECT_EQ(r.out.find("turned the right way up by its EXIF orientation " + std::to_string(orientation) +
                         ": BMP holds no orientation") != std::string::npos,
              orientation > 1)
        << r.out;
    // A PNG output keeps the picture as stored, with its orientation.
    args = typed;
    args.insert(args.end(), {Path("in.jpg"), Path("out.png")});
    ASSERT_EQ(Run(args).status, 0);
    const VImage out = VImage::new_from_file(Path("out.png").c_str());
    EXPECT_EQ(out.width(), 5);
    EXPECT_EQ(out.get_typeof("orientation") != 0 ? out.get_int("orientation") : 1, orientation);
  }
}
TEST_F(ProfilePictures, APalettePngKeepsItsPaletteAndItsLightChunks) {
  const TLight light(1.0);
  CoveredPicture({}, light, kCasts[0], 255, "covered.png");
  VImage::new_from_file(Path("covered.png").c_str())
      .pngsave(Path("palette.png").c_str(), VImage::option()->set("palette", true)->set("dither", 0.0));
  const test::TBytes gama = test::PngChunk("gAMA", test::Big32s({100000}));
  test::WriteBytes(Path("in.png"), test::WithChunksAfterHeader(test::ReadBytes(Path("palette.png")), gama));
  const Result r = Run({"additive", "--json", "-f", Path("in.png"), Path("out.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"model\":\"png-gama\",\"gamma\":1.0"), std::string::npos) << r.out;
  const test::TBytes out = test::ReadBytes(Path("out.png"));
  ASSERT_GT(out.size(), 25u);
  EXPECT_EQ(out[25], 3) << "not a palette PNG";
  EXPECT_NE(PillowLight(Path("out.png")).find("\"gamma\": 1.0"), std::string::npos);
}

}  // namespace
}  // namespace detint
