// Tests of the patch texts and files: what they read, what they refuse and how they name it.
#include "fields/patches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages.h"

namespace detint {
namespace {

// The text goes through ParsePatch and PatchText twice. The first pass may drop spaces, as in the
// black case; the second must reproduce the same text, so the written form is stable.
TEST(Patches, ReadsEveryKindAndWritesItBack) {
  struct Case {
    const char* text;
    TPixelRect rect;
    TPatchKind kind;
    // Black and neutral both carry 0,0,0, so only the kind separates them; a single grey level
    // such as 128 fills all three entries.
    std::array<int, 3> levels;
    const char* written;
  };
  const Case cases[] = {
      {"10,20,30,40=white", {10, 20, 30, 40}, TPatchKind::White, {255, 255, 255}, "10,20,30,40=white"},
      {" 0, 0 ,1,1 = black ", {0, 0, 1, 1}, TPatchKind::Black, {0, 0, 0}, "0,0,1,1=black"},
      {"5,6,7,8=neutral", {5, 6, 7, 8}, TPatchKind::Neutral, {0, 0, 0}, "5,6,7,8=neutral"},
      {"5,6,7,8=128", {5, 6, 7, 8}, TPatchKind::Grey, {128, 128, 128}, "5,6,7,8=128"},
      {"5,6,7,8=255,0,17", {5, 6, 7, 8}, TPatchKind::Colour, {255, 0, 17}, "5,6,7,8=255,0,17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TPatch p = ParsePatch(c.text, "--patch");
    EXPECT_EQ(p.rect, c.rect);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.levels, c.levels);
    EXPECT_EQ(PatchText(p), c.written);
    EXPECT_EQ(PatchText(ParsePatch(PatchText(p), "--patch")), c.written);
  }
}

TEST(Patches, RefusesMalformedTextsNamingWhy) {
  // Follows the reason in each refusal; the input comes last, exactly as given.
  const std::string form = " (a patch is X,Y,W,H=KIND, KIND white, black, neutral, a grey level L or a colour R,G,B): ";
  struct Case {
    const char* text;
    const char* why;
  };
  // 99999999999 does not fit a 32-bit int, while 2147483647 does and fails only once the width of
  // 1 is added. An empty kind counts as one bad level, but 1,2 has valid levels and the wrong
  // number of them.
  const Case cases[] = {
      {"1,2,3,4", "no = before the patch's kind"},
      {"1,2,3=white", "the rectangle is not four numbers X,Y,W,H"},
      {"1,2,3,4,5=white", "the rectangle is not four numbers X,Y,W,H"},
      {"-1,2,3,4=white", "X is not a whole number from 0"},
      {"1,2,x,4=white", "W is not a whole number from 0"},
      {"1,2,3,99999999999=white", "H is not a whole number from 0"},
      {"1,2,0,4=white", "the patch has zero size"},
      {"2147483647,0,1,1=white", "the patch reaches beyond any picture"},
      {"1,2,3,4=grey", "a level of the kind is not a whole number 0..255"},
      {"1,2,3,4=256", "a level of the kind is not a whole number 0..255"},
      {"1,2,3,4=1,2", "the kind is not white, black, neutral, L or R,G,B"},
      {"1,2,3,4=1,2,3.5", "a level of the kind is not a whole number 0..255"},
      {"1,2,3,4=", "a level of the kind is not a whole number 0..255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THROW_MESSAGE(ParsePatch(c.text, "--patch"), "--patch: " + std::string(c.why) + form + c.text);
  }
}

TEST(Patches, FilesNameTheLineAndSetsAreChecked) {
  const std::vector<TPatch> read =
      ParsePatchFile("# the chart's corners\n\n0,0,10,10=white  # top left\n  20,0,10,10=black\r\n", "p.txt");
  // Stops the test here on a wrong count, because read[1] is indexed next.
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].where, "p.txt:4");
  EXPECT_EQ(read[1].kind, TPatchKind::Black);
  EXPECT_THROW_MESSAGE(ParsePatchFile("0,0,10,10=white\n\n0,0,10=black\n", "p.txt"),
                       "p.txt:3: the rectangle is not four numbers X,Y,W,H (a patch is X,Y,W,H=KIND, KIND white, "
                       "black, neutral, a grey level L or a colour R,G,B): 0,0,10=black");
  std::string many;
  // Runs to k = 1000 inclusive, giving 1001 lines, so the refusal names the first line past the
  // limit.
  for (int k = 0; k <= 1000; ++k) many += std::to_string(k) + ",0,1,1=neutral\n";
  EXPECT_THROW_MESSAGE(ParsePatchFile(many, "p.txt"), "p.txt:1001: more than 1000 patches");

  std::vector<TPatch> set = read;
  EXPECT_NO_THROW(CheckPatchSet(set));
  // Shares just pixel 9,9 with patch 1, which covers 0..9 both ways. The message starts with the
  // later patch's origin and numbers patches from 1.
  set.push_back(ParsePatch("9,9,5,5=neutral", "--patch"));
  EXPECT_THROW_MESSAGE(CheckPatchSet(set), "--patch: patch 3 (9,9,5,5=neutral) overlaps patch 1 (0,0,10,10=white)");
  set.back() = ParsePatch("10,0,10,10=neutral", "--patch");  // touching is not overlapping
  EXPECT_NO_THROW(CheckPatchSet(set));
  // Patch 2 ends at 20 + 10 = 30, so width 30 fits exactly and 29 is one column short.
  EXPECT_NO_THROW(CheckPatchesInside(set, 30, 10));
  EXPECT_THROW_MESSAGE(CheckPatchesInside(set, 29, 10),
                       "p.txt:4: patch 2 (20,0,10,10=black) does not lie inside the picture of 29 x 10 pixels");
}

}  // namespace
}  // namespace detint
