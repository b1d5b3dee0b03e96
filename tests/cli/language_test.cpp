// detint-cli in the user's language: English under C.UTF-8 and en_US.UTF-8, Japanese under
// ja_JP.UTF-8, the catalogue found in the build tree; what scripts read stays the same.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <set>
#include <string>

#include "cli_harness.h"
#include "light_blocks.h"
#include "picture/bmp_writer.h"

namespace detint {
namespace {

// Both must give the very same English texts, C.UTF-8 naming no language at all and en_US.UTF-8
// naming English.
const char* const kEnglishLocales[] = {"C.UTF-8", "en_US.UTF-8"};
const char kJapaneseLocale[] = "ja_JP.UTF-8";

// The long options a text names, and the display defaults that follow marker.
std::set<std::string> OptionsAndDefaults(const std::string& text, const std::string& marker) {
  // A set, because a translation may name the options in another order or more often; what counts
  // is that none is missing or added.
  std::set<std::string> found;
  const auto optionChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
  for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    std::size_t end = at + 2;
    // Two hyphens without a lowercase letter after them are a rule or a dash, not an option.
    if (end >= text.size() || text[end] < 'a' || text[end] > 'z') continue;
    while (end < text.size() && optionChar(text[end])) ++end;
    // The name ends at the first character that cannot belong to it: "--white-frame FILE" gives
    // "--white-frame".
    found.insert(text.substr(at, end - at));
  }
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    const std::size_t start = at + marker.size();
    // Takes the digits, points and commas right after the marker: "Default: 12 px" gives "12". If
    // they run to the end of the text, the length passed is huge and substr stops at the end. A
    // default that is not a number adds an empty string.
    found.insert(text.substr(start, text.find_first_not_of("0123456789.,", start) - start));
  }
  return found;
}

// The text with every run of characters but digits and line ends as one space.
std::string NumbersOf(const std::string& text) {
  // Works on bytes. The bytes of a Japanese character in UTF-8 are all above 0x7f, so none passes
  // for a digit or a line end, and a label of any length shrinks to one space. "  depth
  // 8-bit" and "  ビット深度    8 ビット" both become " 8 ". Points and signs turn into spaces too, so
  // 0.80 is compared as "0 80".
  std::string numbers;
  for (const char c : text) {
    const bool kept = (c >= '0' && c <= '9') || c == '\n';
    if (kept)
      numbers += c;
    else if (numbers.empty() || numbers.back() != ' ')
      numbers += ' ';
  }
  return numbers;
}

class CliLanguage : public test::TCliTest {
 protected:
  void SetUp() override {
    TCliTest::SetUp();
    for (const char* name : {"en_US.UTF-8", kJapaneseLocale}) {
      const locale_t l = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
      // Without this check a missing locale would show up as English text where Japanese is
      // expected, a puzzling failure. A fatal failure in SetUp keeps the test body from running.
      ASSERT_NE(l, static_cast<locale_t>(nullptr)) << "no " << name << " locale here (scripts/setup.sh makes it)";
      ::freelocale(l);
    }
    // Two tiny pictures: good has colours that vary in all three channels, with red from 40 to
    // 190, and noRed has red 0 at every pixel.
    TBitmap good(4, 3, 24), noRed(3, 2, 24);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j) good.SetPixel(i, j, MakeColor(40 + 50 * i, 60 + 60 * j, 90 + 10 * i * j));
    // Without red, the multiplicative removal fails at the first pixel.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j) noRed.SetPixel(i, j, MakeColor(0, 100 + i, 50 + j));
    SaveBmp(good, Path("good.bmp"));
    SaveBmp(noRed, Path("nored.bmp"));
  }
};

TEST_F(CliLanguage, MessagesInEnglishOrJapanese) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    // Compared whole, so a line too many fails a case as surely as a wrong word.
    std::string english, japanese;  // standard error, whole
  };
  const std::string good = Path("good.bmp"), noRed = Path("nored.bmp"), missing = Path("missing.bmp");
  // Status 2 goes with faults of the arguments, whose message ends with the hint about --help;
  // status 1 with a picture that could not be corrected. In the last case two lines are expected:
  // the picture's own error, then the preset's, which has nothing to save because no picture was
  // corrected.
  const Case cases[] = {
      {"usage error",
       {"detect", "--fast", good},
       2,
       "detint-cli: unknown option --fast\n(detint-cli --help lists the commands and options)\n",
       "detint-cli: 不明なオプション --fast\n（detint-cli --help でコマンドとオプションの一覧を表示します）\n"},
      {"usage error with values",
       {"additive", good, Path("o.bmp"), "--quality", "0"},
       2,
       "detint-cli: --quality takes a whole number from 1 to 100, not \"0\"\n"
       "(detint-cli --help lists the commands and options)\n",
       "detint-cli: --quality には 1 から 100 までの整数を指定します（\"0\" は使えません）\n"
       "（detint-cli --help でコマンドとオプションの一覧を表示します）\n"},
      // The window's own Japanese texts of a conversion and of the computations, and their English.
      {"conversion error",
       {"additive", good, Path("o.bmp"), "--white", "abc,2,3"},
       2,
       "detint-cli: --white: 'abc' is not an integer\n(detint-cli --help lists the commands and options)\n",
       "detint-cli: --white: ''abc'' は整数ではありません\n（detint-cli --help "
       "でコマンドとオプションの一覧を表示します）\n"},
      // The fit's own usage errors, and a patch's fault as the patch parser says it.
      {"fit without patches",
       {"fit", good},
       2,
       "detint-cli: fit needs patches: --patch X,Y,W,H=KIND, --patches FILE or --chart REF --chart-at X,Y,W,H\n"
       "(detint-cli --help lists the commands and options)\n",
       "detint-cli: fit にはパッチが必要です: --patch X,Y,W,H=KIND、--patches FILE、または --chart REF --chart-at "
       "X,Y,W,H\n（detint-cli --help でコマンドとオプションの一覧を表示します）\n"},
      {"malformed patch",
       {"fit", good, "--patch", "1,1,0,2=white"},
       2,
       "detint-cli: --patch: the patch has zero size (a patch is X,Y,W,H=KIND, KIND white, black, neutral, a grey "
       "level L or a colour R,G,B): 1,1,0,2=white\n(detint-cli --help lists the commands and options)\n",
       "detint-cli: --patch: パッチの大きさが 0 です（パッチは X,Y,W,H=KIND で、KIND は white、black、neutral、"
       "グレーの値 L、色 R,G,B のどれかです）: 1,1,0,2=white\n（detint-cli --help でコマンドとオプションの一覧を表示"
       "します）\n"},
      {"a roll of standard input",
       {"additive", "--roll", "-", Path("o.bmp")},
       2,
       "detint-cli: --roll reads each picture twice, and standard input (-) can be read only once\n"
       "(detint-cli --help lists the commands and options)\n",
       "detint-cli: --roll は各画像を二度読み込みますが、標準入力 (-) は一度しか読み込めません\n"
       "（detint-cli --help でコマンドとオプションの一覧を表示します）\n"},
      {"computation error and a preset not saved",
       {"multiplicative", noRed, Path("o.bmp"), "--save-preset", Path("p.preset")},
       1,
       noRed + ": invalid floating-point operation\ndetint-cli: the preset was not saved: " + Path("p.preset") +
           ": no picture was corrected\n",
       noRed + ": 不正な浮動小数点数演算命令\ndetint-cli: プリセットを保存しませんでした: " + Path("p.preset") +
           ": 補正した画像がありません\n"},
  };
  // Arguments and status do not depend on the language, so one entry serves the three locales; the
  // nested traces tell which case and which English locale failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* locale : kEnglishLocales) {
      SCOPED_TRACE(locale);
      const test::TCliResult r = Run(c.args, "/dev/null", locale);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.err, c.english);
    }
    const test::TCliResult r = Run(c.args, "/dev/null", kJapaneseLocale);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.japanese);
  }

  // The system's reason comes in the locale's language, from the system: only the message around
  // it is checked.
  for (const char* locale : kEnglishLocales) {
    const test::TCliResult r = Run({"detect", missing}, "/dev/null", locale);
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 finds the text only at the very start, so this checks a prefix. The
    // path is there twice: once as the picture the line is about, once inside the message.
    EXPECT_EQ(r.err.rfind(missing + ": cannot open the file " + missing + ": ", 0), 0u) << r.err;
  }
  const test::TCliResult r = Run({"detect", missing}, "/dev/null", kJapaneseLocale);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind(missing + ": ファイル " + missing + " は開けません。 ", 0), 0u) << r.err;
}

TEST_F(CliLanguage, HelpInEnglishOrJapanese) {
  // The help under the plain C locale is the reference. The check for the usage heading makes sure
  // it is a real text, as the comparisons after it would also hold between empty outputs.
  const std::string english = Run({"--help"}, "/dev/null", "C").out;
  ASSERT_NE(english.find("\nUsage:\n"), std::string::npos) << english;
  for (const char* locale : kEnglishLocales) EXPECT_EQ(Run({"--help"}, "/dev/null", locale).out, english) << locale;
  const test::TCliResult japanese = Run({"--help"}, "/dev/null", kJapaneseLocale);
  EXPECT_EQ(japanese.status, 0);
  EXPECT_NE(japanese.out.find("\n使い方:\n"), std::string::npos) << japanese.out;
  // Every option and the display's defaults are there in both.
  EXPECT_EQ(OptionsAndDefaults(japanese.out, "既定: "), OptionsAndDefaults(english, "Default: "));
}

// The text report's labels are translated, aligned as in English; the values are the same.
TEST_F(CliLanguage, TheReportInEnglishOrJapanese) {
  // Both runs write the same o.bmp, so -f lets the second replace the first one's output. White is
  // typed and black is not, which brings both the typed and the detected label into one report.
  const std::vector<std::string> args = {"additive", "-f", Path("good.bmp"), Path("o.bmp"), "--white", "250,250,250"};
  const std::string english = Run(args, "/dev/null", "en_US.UTF-8").out;
  const std::string japanese = Run(args, "/dev/null", kJapaneseLocale).out;
  const std::string name = Path("good.bmp") + " -> " + Path("o.bmp") + "\n";
  ASSERT_EQ(english.rfind(name, 0), 0u) << english;
  ASSERT_EQ(japanese.rfind(name, 0), 0u) << japanese;
  EXPECT_NE(english.find("\n  depth         8-bit\n  white point   250 250 250 (typed)\n  black point   "),
            std::string::npos)
      << english;
  // Aligned by columns on the screen, not by characters: a Japanese character takes two. "白の点"
  // fills 6 columns and gets 8 spaces, "white point" fills 11 and gets 3, so both values start 14
  // columns after the indent. The model's name, srgb, is not translated.
  EXPECT_NE(japanese.find("\n  ビット深度    8 ビット\n  白の点        250 250 250 （入力）\n  黒の点        "),
            std::string::npos)
      << japanese;
  EXPECT_NE(english.find(" (detected)\n  model         srgb\n  transparency  "), std::string::npos) << english;
  EXPECT_NE(japanese.find(" （検出）\n  光のモデル    srgb\n  透明度        "), std::string::npos) << japanese;
  // The numbers of each line are the same.
  EXPECT_EQ(NumbersOf(japanese.substr(name.size())), NumbersOf(english.substr(name.size())));
}

// The report lines of robust detection, a fit, a roll and frames get their labels translated, with
// the same numbers in each line.
TEST_F(CliLanguage, TheNewReportLinesInEnglishOrJapanese) {
  // The picture brightens towards the lower right, with red from 60 to 216, so the fit's white
  // patch at 30,20 lies in its bright part and the black one at 1,1 in its dark part. Nothing
  // reaches 255.
  TBitmap photo(40, 30, 24);
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 30; ++j) photo.SetPixel(i, j, MakeColor(60 + 4 * i, 50 + 5 * j, 40 + 2 * i + 3 * j));
  SaveBmp(photo, Path("photo.bmp"));
  // The roll needs a second picture. It is the same one, and the report is expected to estimate
  // both and flag neither.
  SaveBmp(photo, Path("photo2.bmp"));
  // A white card lit a little unevenly: red goes from 230 to 221 and green from 220 to 213, while
  // blue stays at 200. It is below full level everywhere, so as a white frame it is not clipped.
  TBitmap card(40, 30, 24);
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 30; ++j) card.SetPixel(i, j, MakeColor(230 - i / 4, 220 - j / 4, 200));
  SaveBmp(card, Path("card.bmp"));
  std::filesystem::create_directory(Path("rolled"));
  const std::string photo1 = Path("photo.bmp");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // The parts are cut where measured values stand, so the tests pin labels and spacing but not
    // the results of the computation.
    std::vector<std::string> english, japanese;  // lines or parts of lines the report holds
  };
  // The cases that name an output carry -f, because every case is run three times on the same
  // files.
  const Case cases[] = {
      {"robust detection",
       {"detect", "--detect", "robust", photo1},
       {"\n  detect        robust: white area ", ", black area "},
       {"\n  検出          robust: 白の領域 ", "、黒の領域 "}},
      {"fit",
       {"fit", photo1, "--patch", "30,20,8,8=white", "--patch", "1,1,8,8=black", "--patch", "20,1,6,6=neutral"},
       {"\n  fit           3 patches; the points are the additive fit's\n  additive      transparency ",
        "\n  multiplicative transparency ", " levels (dE2000 ", "\n  patch 1       30,20,8,8 white: measured ",
        " % of pixels left out; additive "},
       {"\n  フィット      パッチ 3 個。点は加法のフィットによるものです\n  加法          透明度 ",
        "\n  乗法          透明度 ", " レベル（dE2000 ", "\n  パッチ 1       30,20,8,8 白: 測定値 ",
        " % を除外; 加法 "}},
      {"roll",
       {"additive", "-f", "--roll", "--out-dir", Path("rolled"), photo1, Path("photo2.bmp")},
       {" (pooled over the roll)\n", "\n  own estimate  transparency ", "\n  roll distance ",
        "\nroll of 2 pictures: 2 estimated, 0 flagged\n  white point   "},
       {" （ロールでプール）\n", "\n  自身の推定    透明度 ", "\n  ロール距離    ",
        "\nロールの画像 2 枚: 推定 2 枚、フラグ付き 0 枚\n  白の点        "}},
      {"frames",
       {"multiplicative", "-f", "--white-frame", Path("card.bmp"), photo1, Path("flat.bmp")},
       {"\n  white frame   ", "\n  frame blur    12 px\n"},
       {"\n  白のフレーム  ", "\n  ぼかし        12 px\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TCliResult english = Run(c.args, "/dev/null", "en_US.UTF-8");
    const test::TCliResult japanese = Run(c.args, "/dev/null", kJapaneseLocale);
    ASSERT_EQ(english.status, 0) << english.err;
    ASSERT_EQ(japanese.status, 0) << japanese.err;
    for (const std::string& part : c.english)
      EXPECT_NE(english.out.find(part), std::string::npos) << part << english.out;
    for (const std::string& part : c.japanese)
      EXPECT_NE(japanese.out.find(part), std::string::npos) << part << japanese.out;
    // A translation must keep the numbers of a line in their order. "roll of 2 pictures: 2
    // estimated, 0 flagged" and its Japanese line both come down to " 2 2 0 ", though the words
    // around them differ.
    EXPECT_EQ(NumbersOf(japanese.out), NumbersOf(english.out)) << english.out << japanese.out;
    // The third run holds C.UTF-8 to the same report as en_US.UTF-8, byte for byte.
    EXPECT_EQ(Run(c.args, "/dev/null", "C.UTF-8").out, english.out);
  }
}

// A declaration of light that cannot be used is found where libvips reads the file, in the module
// libvips comes in; its warning is still said in the user's language.
TEST_F(CliLanguage, AFaultOfTheDeclaredLightInEnglishOrJapanese) {
  // A PNG of 2 x 2 grey pixels, its pixels one stored zlib block, with a gAMA chunk of 0.
  const test::TBytes rows = {0, 90, 160, 0, 200, 30};  // each row: its filter byte, then its pixels
  // The zlib header, then the start of a final stored block: its length in two bytes, low byte
  // first, and the complement of that length. For 6 bytes this is 06 00 f9 ff. The high bytes are
  // fixed, so the rows may take at most 255 bytes.
  test::TBytes zlib = {
      0x78, 0x01, 0x01, static_cast<std::uint8_t>(rows.size()), 0, static_cast<std::uint8_t>(~rows.size()), 0xff};
  zlib.insert(zlib.end(), rows.begin(), rows.end());
  // The Adler-32 checksum that ends a zlib stream, taken over the uncompressed rows. Here a ends
  // as 481 and b as 1526, stored as 05 f6 01 e1. With a wrong sum a decoder may reject the pixels,
  // and the run would fail for another reason than the gamma.
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : rows) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  test::PutBig32(zlib, (b << 16) | a);
  test::TBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // IHDR gives 2 x 2 pixels, 8 bits, colour type 0 for grey. The gAMA chunk has to come before
  // IDAT, as PNG requires, and its single value is 0.
  for (const test::TBytes& chunk :
       {test::PngChunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 2, 8, 0, 0, 0, 0}), test::PngChunk("gAMA", test::Big32s({0})),
        test::PngChunk("IDAT", zlib), test::PngChunk("IEND", {})}) {
    png.insert(png.end(), chunk.begin(), chunk.end());
  }
  test::WriteBytes(Path("gama0.png"), png);
  const std::vector<std::string> args = {"additive", "-f", Path("gama0.png"), Path("out.png")};
  const test::TCliResult english = Run(args, "/dev/null", "en_US.UTF-8");
  const test::TCliResult japanese = Run(args, "/dev/null", kJapaneseLocale);
  // The fault costs a warning, not the picture: the declared gamma is ignored and the correction
  // goes on with status 0.
  ASSERT_EQ(english.status, 0) << english.err;
  ASSERT_EQ(japanese.status, 0) << japanese.err;
  // The warning is looked for within standard error, not compared whole, so other lines may stand
  // beside it.
  EXPECT_NE(english.err.find(Path("gama0.png") + ": the PNG gAMA chunk gives a gamma of 0; ignored\n"),
            std::string::npos)
      << english.err;
  EXPECT_NE(japanese.err.find(Path("gama0.png") + ": PNG の gAMA チャンクのガンマが 0 です。無視しました\n"),
            std::string::npos)
      << japanese.err;
}

// JSON, presets, pictures and exit statuses are the same under every locale; a JSON error is in
// the user's language.
TEST_F(CliLanguage, MachineReadableOutputDoesNotChange) {
  const std::string good = Path("good.bmp"), noRed = Path("nored.bmp");
  const std::vector<std::string> detect = {"detect", "--json", good, noRed};
  // The run under C is the reference. Detection succeeds even for noRed, which fails only when it
  // is corrected by the multiplicative removal.
  const test::TCliResult reference = Run(detect, "/dev/null", "C");
  ASSERT_EQ(reference.status, 0) << reference.err;
  for (const char* locale : {"C.UTF-8", "en_US.UTF-8", kJapaneseLocale}) {
    SCOPED_TRACE(locale);
    const test::TCliResult r = Run(detect, "/dev/null", locale);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, reference.out);
    // The outputs of the previous locale are removed, as the run below is given no -f. It also
    // means that the files compared were written under this locale.
    std::filesystem::remove(Path("out.bmp"));
    std::filesystem::remove(Path("p.preset"));
    const test::TCliResult corrected =
        Run({"additive", good, Path("out.bmp"), "--json", "--save-preset", Path("p.preset")}, "/dev/null", locale);
    EXPECT_EQ(corrected.status, 0) << corrected.err;
    // The same correction under C, with its own output names so that the two sets of files can be
    // compared.
    const test::TCliResult inC =
        Run({"additive", "-f", good, Path("c.bmp"), "--json", "--save-preset", Path("c.preset")}, "/dev/null", "C");
    std::string renamed = corrected.out;
    // The JSON names the output picture, the one expected difference between the runs. If the name
    // were not there, find would give npos and replace would throw.
    renamed.replace(renamed.find("out.bmp"), 7, "c.bmp");
    EXPECT_EQ(renamed, inC.out);
    // Picture and preset are compared as whole files, so a decimal comma or a translated word in
    // the preset would show here.
    EXPECT_EQ(test::ReadText(Path("out.bmp")), test::ReadText(Path("c.bmp")));
    EXPECT_EQ(test::ReadText(Path("p.preset")), test::ReadText(Path("c.preset")));
    std::filesystem::remove(Path("c.preset"));
  }
  // With --json the error is part of the report on standard output, so both languages are looked
  // for in out and not in err.
  const std::vector<std::string> failing = {"multiplicative", "--json", noRed, Path("x.bmp")};
  const test::TCliResult english = Run(failing, "/dev/null", "en_US.UTF-8");
  const test::TCliResult japanese = Run(failing, "/dev/null", kJapaneseLocale);
  EXPECT_EQ(english.status, 1);
  EXPECT_EQ(japanese.status, 1);
  EXPECT_NE(english.out.find(",\"ok\":false,\"error\":\"invalid floating-point operation\"}"), std::string::npos)
      << english.out;
  EXPECT_NE(japanese.out.find(",\"ok\":false,\"error\":\"不正な浮動小数点数演算命令\"}"), std::string::npos)
      << japanese.out;
  // Up to the error the two reports must be identical, field names and paths included; the message
  // is the one part that follows the language.
  EXPECT_EQ(english.out.substr(0, english.out.find("\"error\"")),
            japanese.out.substr(0, japanese.out.find("\"error\"")));
}

}  // namespace
}  // namespace detint
