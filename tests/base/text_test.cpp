// Messages: values put in, the window's Japanese from the built-in catalogue, the user's language
// only once asked for.
#include "base/text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>

#include "base/exception.h"
#include "colour/errors.h"
#include "fields/conversions.h"
#include "files/errors.h"
#include "picture/errors.h"

namespace detint {
namespace {

// The error a call throws, as the base every error derives from.
template <class Call>
Exception Caught(Call call) {
  try {
    call();
  } catch (const Exception& e) {
    return e;
  }
  return Exception(std::string("no error"));
}

TEST(Text, ValuesArePutInWhereTheirNumbersStand) {
  struct Case {
    const char* name;
    TText text;
    std::string english;
  };
  const Case cases[] = {
      {"no values", Tr("stream write error"), "stream write error"},
      {"values in order", Tr("%1 takes no value", "--json"), "--json takes no value"},
      {"values out of order", Tr("unknown option -%1 in %2", "x", "-fx"), "unknown option -x in -fx"},
      {"numbers", Tr("picture %1 of %2: %3", std::size_t{3}, -4, "a.bmp"), "picture 3 of -4: a.bmp"},
      {"a message inside a message", Tr("%1: %2", "--white", Tr("'%1' is not an integer", "abc")),
       "--white: 'abc' is not an integer"},
      // A file name is shown as it is: its own %1 is never taken for a value.
      {"a value holding %1", Tr("%1 needs a value", "%1%2"), "%1%2 needs a value"},
      {"a number without a value stays", Tr("%1 and %2", "a"), "a and %2"},
      {"a per cent sign alone", Tr("%1 %", 50), "50 %"},
      {"a literal", TText::Literal("as %1 it is"), "as %1 it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(English(c.text), c.english);
    EXPECT_EQ(Say(c.text), c.english);  // the program has not asked for the user's language
  }
}

// The errors the window shows in Japanese keep their texts, taken from the catalogue, while their
// English stays beside them for detint-cli.
TEST(Text, SharedErrorsShowTheWindowsJapanese) {
  struct Case {
    const char* name;
    Exception error;
    std::string japanese, english;
  };
  const Case cases[] = {
      {"invalid operation", EInvalidOp(), "不正な浮動小数点数演算命令", "invalid floating-point operation"},
      {"division by zero", EZeroDivide(), "0 による浮動小数点数除算", "floating-point division by zero"},
      {"overflow", EOverflow(), "浮動小数点数のオーバーフロー", "floating-point overflow"},
      {"read", EReadError(), "ストリームからの読み取りエラー", "stream read error"},
      {"write", EWriteError(ENOSPC), "ストリームへの書き込みエラー", "stream write error"},
      {"open", EFOpenError("/a b/c.bmp", ENOENT), "ファイル /a b/c.bmp は開けません。 " + SystemErrorText(ENOENT) + " ",
       "cannot open the file /a b/c.bmp: " + SystemErrorText(ENOENT)},
      {"create", EFCreateError("/d/e.bmp", EACCES),
       "ファイル \"/d/e.bmp\" を作成できません。" + SystemErrorText(EACCES),
       "cannot create the file \"/d/e.bmp\": " + SystemErrorText(EACCES)},
      {"bitmap", EInvalidGraphic(), "ビットマップ画像が無効です", "invalid bitmap picture"},
      {"memory", OutOfMemoryError(), "システム エラー。コード: 8。\n" + SystemErrorText(ENOMEM),
       "system error, code 8: " + SystemErrorText(ENOMEM)},
      {"integer", Caught([] { StrToInt("x%1"); }), "''x%1'' は整数ではありません", "'x%1' is not an integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.Message(), c.japanese);
    EXPECT_EQ(Japanese(c.error.Text()), c.japanese);
    EXPECT_EQ(English(c.error.Text()), c.english);
  }
}

TEST(Text, EnglishErrorsAndMessagesTheCatalogueLacks) {
  const Exception usage(Tr("unknown option %1", "--fast"));
  EXPECT_EQ(usage.Message(), "unknown option --fast");  // English unless the window shows it in Japanese
  EXPECT_EQ(Japanese(usage.Text()), "不明なオプション --fast");
  EXPECT_EQ(Japanese(Tr("a message no catalogue holds %1", 1)), "a message no catalogue holds 1");
  const Exception plain(std::string("a text as it stands"));
  EXPECT_EQ(English(plain.Text()), "a text as it stands");
}

// Once a program asks for the user's language, Say() follows the locale's messages; numbers do not.
TEST(Text, TheUserLanguageOnceAskedFor) {
  ::setenv("LANGUAGE", "", 1);
  ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
  const TText text = Tr("%1: %2", "--black", Tr("'%1' is not an integer", "y"));
  EXPECT_EQ(Say(text), "--black: 'y' is not an integer");  // not asked for yet
  UseUserLanguage(DETINT_LOCALE_DIR);
  ASSERT_NE(std::setlocale(LC_MESSAGES, nullptr), std::string("C"))
      << "no ja_JP.UTF-8 locale here (scripts/setup.sh makes it)";
  EXPECT_EQ(Say(text), "--black: ''y'' は整数ではありません");
  EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
  EXPECT_EQ(Say(Tr("a message no catalogue holds")), "a message no catalogue holds");
}

}  // namespace
}  // namespace detint
