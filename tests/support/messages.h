// Checks that a call fails with the exact message the user would be shown.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "colour/errors.h"

namespace detint::test {

// The message a call throws as detint::Exception, or "" when it returns.
template <class Call>
std::string MessageOf(Call&& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

}  // namespace detint::test

// Expects the statement to throw a detint::Exception whose message is exactly message.
#define EXPECT_THROW_MESSAGE(statement, message) \
  EXPECT_EQ(::detint::test::MessageOf([&] { statement; }), std::string(message))
