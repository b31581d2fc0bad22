#include "sys/fatal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The location must be the caller's, not the place fatal_error is declared.
TEST(FatalError, NamesTheCallersFileAndLine) {
  const unsigned expected_line = __LINE__ + 2;
  try {
    sys::fatal_error("stop here");
  } catch (const sys::FatalError& error) {
    EXPECT_EQ(error.message(), "stop here");
    const std::string prefix = "runtime/tests/sys/fatal_test.cpp:" + std::to_string(expected_line) + ":";
    EXPECT_EQ(error.location().rfind(prefix, 0), 0u) << error.location();
    EXPECT_EQ(error.description(), "panicked at " + error.location() + ":\nstop here");
    return;
  }
  FAIL() << "fatal_error returned";
}

}  // namespace
