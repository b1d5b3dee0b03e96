// detint-cli's manual page against its --help: every long option the help lists is documented.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

// The page's text with roff's escaped hyphens ("\-") as the plain ones a reader sees.
std::string ManualText() {
  std::ifstream in(DETINT_MANUAL);
  std::ostringstream s;
  s << in.rdbuf();
  return std::regex_replace(s.str(), std::regex(R"(\\-)"), "-");
}

bool IsOptionChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Whether text names option as a whole word: "--preset" is not found in "--save-preset".
bool Names(const std::string& text, const std::string& option) {
  for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
    const std::size_t end = at + option.size();
    if ((at == 0 || !IsOptionChar(text[at - 1])) && (end == text.size() || !IsOptionChar(text[end]))) return true;
  }
  return false;
}

TEST(Manual, DocumentsEveryLongOptionOfTheHelp) {
  const std::string help = Output("LC_ALL=C '" DETINT_CLI "' --help");
  const std::string manual = ManualText();
  ASSERT_NE(manual.find(".SH EXIT STATUS"), std::string::npos) << "no manual page at " DETINT_MANUAL;

  const std::regex option("--[a-z][a-z0-9-]*");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  ASSERT_TRUE(options.count("--help")) << "the help text lists no options:\n" << help;
  for (const std::string& o : options) EXPECT_TRUE(Names(manual, o)) << o << " is missing from " DETINT_MANUAL;
}

}  // namespace
