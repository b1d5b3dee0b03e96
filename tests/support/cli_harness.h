// The built detint-cli run as a user runs it, in a folder of its own for each test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"

namespace detint::test {

// What one run of the program gave.
struct TCliResult {
  int status = -1;
  std::string out, err;
};

// A command line refused as a usage error, and a text its message holds.
struct TUsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
};

class TCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("detint-cli-test-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs detint-cli with the arguments (each quoted for the shell), standard input from stdinPath
  // and the locale given (the C locale unless said), which alone chooses the language of the messages.
  TCliResult Run(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null",
                 const std::string& locale = "C") const {
    std::string command = "LANGUAGE= LC_ALL=" + locale + " '" DETINT_CLI "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >'" + Path("stdout") + "' 2>'" + Path("stderr") + "' <'" + stdinPath + "'";
    TCliResult r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadText(Path("stdout"));
    r.err = ReadText(Path("stderr"));
    return r;
  }

  // Each command line exits with status 2 and a message holding its text.
  void ExpectUsageErrors(const std::vector<TUsageCase>& cases) const {
    for (const TUsageCase& c : cases) {
      SCOPED_TRACE(c.name);
      const TCliResult r = Run(c.args);
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
  }

  std::filesystem::path dir_;
};

}  // namespace detint::test
