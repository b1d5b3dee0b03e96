// The tone curves read from real profiles, checked against LittleCMS' evaluation and inverse.
#include "icc/profile_curves.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "colour/transfer.h"
#include "tests/support/made_profiles.h"

namespace detint::icc {
namespace {

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Profile(const char* name) { return std::string(DETINT_ICC_DIR) + "/" + name; }

// An RGB profile made by LittleCMS with the same curve on every channel, edited by edit.
std::vector<std::uint8_t> MadeProfile(cmsToneCurve* curve, const std::function<void(cmsHPROFILE)>& edit = {}) {
  return test::MadeRgbProfile(curve, test::kPlainPrimaries, {}, edit);
}

TProfileCurvesRead Read(const std::vector<std::uint8_t>& bytes, bool grey = false) {
  return ReadProfileCurves(bytes.data(), bytes.size(), grey);
}

struct Case {
  const char* name;
  const char* file;  // under the profile folder
  bool table;        // the profile stores tables, which LittleCMS evaluates on 16-bit steps
  bool srgb;
};

// The profiles the tests correct pictures in, as colord-data and icc-profiles-free install them.
const Case kProfiles[] = {
    {"Adobe RGB (1998)", "colord/AdobeRGB1998.icc", false, false},
    {"Adobe RGB compatible", "compatibleWithAdobeRGB1998.icc", false, false},
    {"ProPhoto RGB", "colord/ProPhotoRGB.icc", false, false},
    {"Rec. 709", "colord/Rec709.icc", true, false},
    {"ECI RGB v2 (L*)", "colord/ECI-RGBv2.icc", false, false},
    {"sRGB (colord)", "colord/sRGB.icc", false, true},
    {"sRGB (icc-profiles-free)", "sRGB.icc", true, true},
    {"L* RGB", "LStar-RGB.icc", true, false},
};

// Each channel's curve at every 8-bit level and every 1021st 16-bit sample, and its inverse at the
// same lights, against LittleCMS. The profile is opened again by LittleCMS for the reference.
void CheckAgainstLittleCms(const std::vector<std::uint8_t>& bytes, const TProfileCurves& curves, bool table) {
  cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  ASSERT_NE(h, nullptr);
  const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  // LittleCMS evaluates a table on 16-bit steps and rounds its result to them.
  const double tolerance = table ? 1.0 / 65535 : 2e-7;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(h, tags[k]));
    cmsToneCurve* reverse = cmsReverseToneCurve(curve);
    TDisplayParams params;
    params.curves = curves;
    const auto check = [&](int sample, const TSampleScale& scale) {
      const double x = static_cast<double>(sample) / scale.maxLevel;
      const double lum = LevelToLum(sample, static_cast<TChannel>(k), tmProfile, params, scale);
      ASSERT_NEAR(lum, cmsEvalToneCurveFloat(curve, static_cast<float>(x)), tolerance) << sample;
      // The inverse gives back the sample where the curve rises, and a light LittleCMS' reverse
      // curve (a table of 4096 steps, for tables) also reaches. On a flat stretch the two may
      // pick different points of it: the inverse takes the lowest.
      const Ext back = EncodeLum(lum, static_cast<TChannel>(k), tmProfile, params, scale);
      const float theirs = cmsEvalToneCurveFloat(reverse, static_cast<float>(lum));
      const bool rises =
          x > 0 && x < 1 && CurveLight(curves[k], x + 1e-9L) > lum && CurveLight(curves[k], x - 1e-9L) < lum;
      if (rises) {
        EXPECT_NEAR(back, sample, 1e-6) << sample;
        EXPECT_NEAR(back / scale.maxLevel, theirs, table ? 2e-3 : 1e-5) << sample;
      } else {
        EXPECT_NEAR(CurveLight(curves[k], back / scale.maxLevel), cmsEvalToneCurveFloat(curve, theirs), tolerance)
            << sample;
        EXPECT_LE(back / scale.maxLevel, theirs + 1e-6) << sample;
      }
    };
    for (int level = 0; level <= 255; ++level) check(level, kScale8);
    for (int sample = 0; sample <= 65535; sample += 1021) check(sample, kScale16);
    cmsFreeToneCurve(reverse);
  }
  cmsCloseProfile(h);
}

TEST(ProfileCurves, RealProfilesAgreeWithLittleCms) {
  for (const Case& c : kProfiles) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = FileBytes(Profile(c.file));
    ASSERT_FALSE(bytes.empty()) << "missing " << c.file;
    const TProfileCurvesRead read = Read(bytes);
    ASSERT_TRUE(read.curves) << read.fault;
    EXPECT_EQ(read.srgb, c.srgb);
    EXPECT_EQ((*read.curves)[0].table, c.table);
    CheckAgainstLittleCms(bytes, *read.curves, c.table);
  }
}

TEST(ProfileCurves, CurveFormsMadeByLittleCms) {
  // A linear profile (gamma 1), the forms 1 to 4 and a table of 5 entries with a flat stretch.
  const double form1[] = {2.0, 1.1, -0.1};
  const double form2[] = {2.2, 0.9, 0.1, 0.05};
  const double form3[] = {2.2, 0.95, 0.05, 0.08, 0.04};
  const double form4[] = {2.4, 0.9, 0.05, 0.1, 0.05, 0.02, 0.01};
  const cmsUInt16Number table[] = {0, 9000, 9000, 40000, 65535};
  struct Made {
    const char* name;
    cmsToneCurve* curve;
    int type;
  };
  const Made made[] = {
      {"linear", cmsBuildGamma(nullptr, 1.0), 0},
      {"form 1", cmsBuildParametricToneCurve(nullptr, 2, form1), 1},
      {"form 2", cmsBuildParametricToneCurve(nullptr, 3, form2), 2},
      {"form 3", cmsBuildParametricToneCurve(nullptr, 4, form3), 3},
      {"form 4", cmsBuildParametricToneCurve(nullptr, 5, form4), 4},
      {"table", cmsBuildTabulatedToneCurve16(nullptr, 5, table), -1},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.name);
    const std::vector<std::uint8_t> bytes = MadeProfile(m.curve);
    const TProfileCurvesRead read = Read(bytes);
    ASSERT_TRUE(read.curves) << read.fault;
    EXPECT_FALSE(read.srgb);
    const TToneCurve& curve = (*read.curves)[0];
    EXPECT_EQ(curve.table, m.type < 0);
    if (m.type >= 0) {
      EXPECT_EQ(curve.type, m.type);
    }
    CheckAgainstLittleCms(bytes, *read.curves, curve.table);
  }
}

// Gives the profile an identity lookup table from device to connection space.
void AddLookupTable(cmsHPROFILE h) {
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
  cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(h, cmsSigAToB0Tag, lut);
  cmsPipelineFree(lut);
}

TEST(ProfileCurves, MatrixShaperTagsDecideWhateverLookupTablesAreThere) {
  const std::vector<std::uint8_t> withTable = MadeProfile(cmsBuildGamma(nullptr, 2.2), AddLookupTable);
  ASSERT_NE(std::string(withTable.begin(), withTable.end()).find("A2B0"), std::string::npos);
  const TProfileCurvesRead both = Read(withTable);
  ASSERT_TRUE(both.curves) << both.fault;
  EXPECT_FALSE((*both.curves)[2].table);
  EXPECT_NEAR((*both.curves)[2].p[0], 2.2, 1e-3);
  const TProfileCurvesRead tablesOnly = Read(MadeProfile(cmsBuildGamma(nullptr, 2.2), [](cmsHPROFILE h) {
    AddLookupTable(h);
    for (cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) cmsWriteTag(h, tag, nullptr);
  }));
  EXPECT_FALSE(tablesOnly.curves);
  EXPECT_EQ(tablesOnly.fault, "it is no matrix/shaper profile (no tone curves and colorants)");
}

TEST(ProfileCurves, GreyProfilesGiveTheirCurveToEveryChannel) {
  const TProfileCurvesRead grey = Read(FileBytes(Profile("Gray.icc")), true);
  ASSERT_TRUE(grey.curves) << grey.fault;
  EXPECT_EQ((*grey.curves)[0], (*grey.curves)[1]);
  EXPECT_EQ((*grey.curves)[0], (*grey.curves)[2]);
  // The same profile does not describe an RGB picture, nor an RGB profile a grey one.
  EXPECT_EQ(Read(FileBytes(Profile("Gray.icc"))).fault, "it is not an RGB profile, and the picture is RGB");
  EXPECT_EQ(Read(FileBytes(Profile("colord/Rec709.icc")), true).fault,
            "it is not a grey profile, and the picture is grey");
}

TEST(ProfileCurves, ProfilesThatGiveNoModelSayWhy) {
  struct Refused {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool grey;
    std::string fault;
  };
  const double decreasing[] = {0, 65535, 30000, 20000};
  cmsUInt16Number down[4];
  for (int k = 0; k < 4; ++k) down[k] = static_cast<cmsUInt16Number>(decreasing[k]);
  const Refused refused[] = {
      {"not a profile", {1, 2, 3, 4}, false, "it cannot be read"},
      {"a Lab grey profile", FileBytes(Profile("Gray-CIE_L.icc")), true, "its connection space is Lab, not XYZ"},
      {"a Lab profile", FileBytes(Profile("ITULab.icc")), false, "it is not an RGB profile, and the picture is RGB"},
      {"a decreasing table", MadeProfile(cmsBuildTabulatedToneCurve16(nullptr, 4, down)), false,
       "its red tone curve decreases"},
      {"a flat curve", MadeProfile(cmsBuildGamma(nullptr, 0.0)), false,
       "its red tone curve has a gamma that is not positive"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    const TProfileCurvesRead read = Read(r.bytes, r.grey);
    EXPECT_FALSE(read.curves);
    EXPECT_EQ(read.fault, r.fault);
  }
}

TEST(ProfileCurves, DescriptionIsRead) {
  EXPECT_EQ(Read(FileBytes(Profile("colord/AdobeRGB1998.icc"))).description, "Compatible with Adobe RGB (1998)");
  EXPECT_EQ(Read({1, 2, 3}).description, "unnamed");
}

}  // namespace
}  // namespace detint::icc
