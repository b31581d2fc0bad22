#pragma once

#include <string>

#include "sys/fatal.h"

namespace test_support {

// The message of the fatal error `body` raises, or "" when it returns.
template <typename Body>
std::string fatal_message(Body body) {
  try {
    body();
  } catch (const sys::FatalError& e) {
    return e.message();
  }
  return "";
}

}  // namespace test_support
