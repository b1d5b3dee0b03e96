// Tests of the choice of a picture's light from what its file declares, and of how its output
// declares it again.
#include "removal/light.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>
#include <vector>

#include "files.h"
#include "icc/profile_curves.h"
#include "made_profiles.h"
#include "removal/written_light.h"

namespace detint::removal {
namespace {

using formats::TDeclaredLight;
using formats::TFileFormat;
using formats::TLightMarks;
using formats::TMarkRank;

// Reads a colour profile installed on the system, so the tests that call this depend on that
// directory holding the named file.
std::vector<std::uint8_t> Icc(const char* name) { return test::ReadBytes(std::string("/usr/share/color/icc/") + name); }

// Sets only the name and leaves the rest of the choice at its defaults. The names used here are
// "auto", "profile" and "srgb".
TLightChoice Choice(const char* name) {
  TLightChoice choice;
  choice.name = name;
  return choice;
}

// The sets of marks are peeled one declaration at a time: all three marks, then without sRGB, then
// EXIF alone. Each row therefore shows which declaration is taken once those ahead of it are gone.
TEST(PictureLight, TakesTheFirstDeclarationThatGivesAModel) {
  TLightMarks all;
  all.pngSrgb = 0;
  // The chunk's number is 100000 times the inverse of the gamma expected below: 100000 / 55556 is
  // about 1.8.
  all.pngGama = 55556;
  all.exifAdobeRgb = true;
  TLightMarks gama = all;
  gama.pngSrgb.reset();
  TLightMarks adobe = gama;
  adobe.pngGama.reset();
  // Keeps the EXIF mark beside a fault of gAMA's rank, so the fault has a later declaration to
  // give way to.
  TLightMarks faulty = adobe;
  faulty.faults = {{TMarkRank::PngGama, "the PNG gAMA chunk gives a gamma of 0"}};
  const std::vector<std::uint8_t> prophoto = Icc("colord/ProPhotoRGB.icc");
  const std::vector<std::uint8_t> grey = Icc("Gray.icc");  // gives no model to an RGB picture
  struct Case {
    const char* name;
    TDeclaredLight declared;
    const char* light;
    double gamma;  // 0: none reported
    std::vector<std::string> warnings;
  };
  // Warnings are compared as whole lists, so a row with {} also demands that nothing was reported,
  // and a change of wording in the messages must be repeated here.
  const Case cases[] = {
      {"a profile before every mark", {prophoto, all}, "profile", 0, {}},
      {"the sRGB chunk before gAMA", {{}, all}, "png-srgb", 0, {}},
      {"gAMA before EXIF", {{}, gama}, "png-gama", 100000.0 / 55556, {}},
      {"EXIF's Adobe RGB", {{}, adobe}, "exif-adobe-rgb", 563.0 / 256, {}},
      {"a profile of no model passed to the next",
       {grey, gama},
       "png-gama",
       100000.0 / 55556,
       {"the ICC profile \"Gray\" gives no transfer model: it is not an RGB profile, and the picture is RGB; "
        "corrected in the light the file declares next"}},
      {"a fault passed to the next",
       {{}, faulty},
       "exif-adobe-rgb",
       563.0 / 256,
       {"the PNG gAMA chunk gives a gamma of 0; ignored"}},
      {"nothing declared", {}, "srgb", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both choices must give the same light and the same warnings wherever the file declares
    // something usable. They part only when it declares nothing: "auto" falls back to sRGB, while
    // "profile" throws.
    for (const char* choice : {"auto", "profile"}) {
      if (std::string(c.light) == "srgb" && std::string(choice) == "profile") continue;  // refused below
      std::vector<std::string> warnings;
      const TLight light = PictureLight(Choice(choice), c.declared, false, warnings);
      EXPECT_EQ(light.name, c.light);
      // Compared exactly, without a tolerance, so the light has to hold the very double this
      // division gives. A light that reports no gamma reads as 0, which is how the profile and
      // sRGB rows are written.
      EXPECT_EQ(light.gamma.value_or(0), c.gamma);
      EXPECT_EQ(warnings, c.warnings);
      if (c.gamma > 0) {
        EXPECT_EQ(light.model, tmProfile);
        // Looks at the last of the channel curves, so a curve set for the first channel alone
        // would not pass.
        EXPECT_EQ(light.params.curves[2], GammaCurve(c.gamma));
      }
    }
    // srgb and gamma take no notice of what the file declares.
    std::vector<std::string> none;
    EXPECT_EQ(PictureLight(Choice("srgb"), c.declared, false, none).name, "srgb");
    EXPECT_TRUE(none.empty());
  }
  std::vector<std::string> warnings;
  EXPECT_THROW(PictureLight(Choice("profile"), {}, false, warnings), EProfileError);
  try {
    // A fault alone is no reason to refuse: the EXIF mark still gives a light, so this call must
    // return.
    PictureLight(Choice("profile"), {{}, faulty}, false, warnings);
  } catch (const EProfileError&) {
    ADD_FAILURE() << "the EXIF marking after the fault is the picture's light";
  }
  // With no mark behind the fault there is nothing to pass on to. The refusal then has to quote
  // the fault itself, so that the user learns what was wrong with the file.
  TLightMarks onlyFault;
  onlyFault.faults = faulty.faults;
  try {
    PictureLight(Choice("profile"), {{}, onlyFault}, false, warnings);
    ADD_FAILURE() << "no light declared";
  } catch (const EProfileError& e) {
    EXPECT_EQ(e.Message(), "the PNG gAMA chunk gives a gamma of 0, which --model profile cannot use");
  }
}

// The power of a profile's first tone curve, as our own reader reads it back.
double PowerOf(const std::vector<std::uint8_t>& icc, bool grey = false) {
  const icc::TProfileCurvesRead read = icc::ReadProfileCurves(icc.data(), icc.size(), grey);
  // Returns 0 when there are no curves, when the first is a table, or when it is parametric of a
  // type other than 0, the plain power. No test expects a power of 0 from a profile that was
  // written, so 0 always shows up as a failure.
  if (!read.curves || (*read.curves)[0].table || (*read.curves)[0].type != 0) return 0;
  return (*read.curves)[0].p[0];
}

// The same light is carried differently by each format: PNG takes the mark back as chunks, TIFF
// needs a profile with the same curve, and BMP gets nothing. A note is expected only where a
// profile stands in for the mark.
TEST(WrittenLight, EachDeclarationIsWrittenWhereTheFormatHoldsIt) {
  TLightMarks gama;
  gama.pngGama = 45455;
  gama.pngChrm = {31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000};
  TLightMarks srgb;
  srgb.pngSrgb = 0;
  TLightMarks adobe;
  adobe.exifAdobeRgb = true;
  std::vector<std::string> warnings;
  const TLight gamaLight = PictureLight(Choice("auto"), {{}, gama}, false, warnings);
  const TLight srgbLight = PictureLight(Choice("auto"), {{}, srgb}, false, warnings);
  const TLight adobeLight = PictureLight(Choice("auto"), {{}, adobe}, false, warnings);
  struct Case {
    const char* name;
    // A reference to one of the lights made above, which must outlive the table of cases.
    const TLight& light;
    TDeclaredLight declared;
    TFileFormat format;
    bool chunks;
    double profilePower;  // 0: no profile written
    const char* note;     // nullptr: none
  };
  const Case cases[] = {
      {"gAMA into PNG", gamaLight, {{}, gama}, TFileFormat::Png, true, 0, nullptr},
      {"gAMA into TIFF",
       gamaLight,
       {{}, gama},
       TFileFormat::Tiff,
       false,
       100000.0 / 45455,
       "written with an ICC profile of the PNG gAMA chunk's curve: TIFF holds no gAMA chunk"},
      {"sRGB into PNG", srgbLight, {{}, srgb}, TFileFormat::Png, true, 0, nullptr},
      {"sRGB into JPEG", srgbLight, {{}, srgb}, TFileFormat::Jpeg, false, 0, nullptr},
      {"Adobe RGB into PNG",
       adobeLight,
       {{}, adobe},
       TFileFormat::Png,
       false,
       563.0 / 256,
       "written with an Adobe RGB (1998) ICC profile, the light its EXIF declares"},
      {"anything into BMP", gamaLight, {{}, gama}, TFileFormat::Bmp, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> notes;
    const formats::TWrittenLight written = WrittenLight(c.light, true, c.declared, false, false, c.format, notes);
    EXPECT_EQ(!written.pngChunks.empty(), c.chunks);
    // A power of 0 in the row means that no profile may be written at all, not merely one with
    // another curve.
    EXPECT_EQ(written.icc.has_value(), c.profilePower > 0);
    if (written.icc) {
      // A tolerance is needed because ICC parametric curves store their numbers in fixed point, in
      // steps of 1/65536, so 100000 / 45455 does not come back exactly.
      EXPECT_NEAR(PowerOf(*written.icc), c.profilePower, 1e-4);
    }
    // Compared before the second call below, which is handed the same list.
    EXPECT_EQ(notes, c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{});
    // A light asked for writes only what the file's metadata carries.
    EXPECT_EQ(WrittenLight(c.light, false, c.declared, false, false, c.format, notes), formats::TWrittenLight{});
  }
}

// PNG could hold either mark as a chunk, as the test above shows, but here the file also came with
// a profile that gave no model. The light taken after it has to be written as a profile in its
// place, with no chunks beside it.
TEST(WrittenLight, AProfileOfNoModelIsReplacedByTheLightTakenAfterIt) {
  const std::vector<std::uint8_t> grey = Icc("Gray.icc");  // gives no model to an RGB picture
  TLightMarks gama;
  // 100000 / 100000 is a gamma of 1, so the profile written must hold a linear curve.
  gama.pngGama = 100000;
  TLightMarks srgb;
  srgb.pngSrgb = 0;
  std::vector<std::string> notes;
  const TLight gamaLight = PictureLight(Choice("auto"), {grey, gama}, false, notes);
  const formats::TWrittenLight g = WrittenLight(gamaLight, true, {grey, gama}, false, false, TFileFormat::Png, notes);
  EXPECT_TRUE(g.pngChunks.empty());
  ASSERT_TRUE(g.icc);
  EXPECT_NEAR(PowerOf(*g.icc), 1.0, 1e-4);
  const TLight srgbLight = PictureLight(Choice("auto"), {grey, srgb}, false, notes);
  const formats::TWrittenLight s = WrittenLight(srgbLight, true, {grey, srgb}, false, false, TFileFormat::Png, notes);
  EXPECT_TRUE(s.pngChunks.empty());
  ASSERT_TRUE(s.icc);
  const icc::TProfileCurvesRead read = icc::ReadProfileCurves(s.icc->data(), s.icc->size(), false);
  // The sRGB curve has a straight part near black and is not a plain power, so the reader's own
  // recognition of sRGB is checked instead of PowerOf.
  EXPECT_TRUE(read.srgb);
}

// One grey profile is written by two routes: as a grey PNG that keeps it, and as a JPEG that is
// not grey and needs an RGB profile with the same curve.
TEST(WrittenLight, AGreyPictureKeepsItsProfileOrGetsAnRgbOneOfItsCurve) {
  for (double gamma : {1.0, 1.8, 2.2}) {
    SCOPED_TRACE(gamma);
    const TDeclaredLight declared{test::GreyProfile(gamma), {}};
    std::vector<std::string> notes;
    const TLight light = PictureLight(Choice("auto"), declared, true, notes);
    // Stops here if the grey profile was not taken, since what follows is about writing that
    // profile's light.
    ASSERT_EQ(light.name, "profile");
    const formats::TWrittenLight kept = WrittenLight(light, true, declared, true, true, TFileFormat::Png, notes);
    EXPECT_TRUE(kept.grey);
    // No new profile is made on this route; the grey flag and the first note tell that the picture
    // goes out with its own.
    EXPECT_FALSE(kept.icc);
    const formats::TWrittenLight rgb = WrittenLight(light, true, declared, true, false, TFileFormat::Jpeg, notes);
    EXPECT_FALSE(rgb.grey);
    ASSERT_TRUE(rgb.icc);
    EXPECT_NEAR(PowerOf(*rgb.icc), gamma, 1e-4);
    // Both calls add to one list, so this also fixes their order and shows that choosing the light
    // gave no warning.
    EXPECT_EQ(notes, (std::vector<std::string>{"grey picture written grey with its ICC profile",
                                               "written with an RGB ICC profile of the grey profile's curve"}));
  }
}

}  // namespace
}  // namespace detint::removal
