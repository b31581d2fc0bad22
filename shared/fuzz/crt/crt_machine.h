// A machine with the guest C runtime attached over host services held in
// memory: a heap that hands out fresh blocks, and files by name. One per
// fuzz input, so nothing carries over from the input before.
#pragma once

#include <string>

#include "shared/crt/crt.h"
#include "shared/testing/fake_services.h"

namespace fuzz {

struct CrtMachine {
  CrtMachine();
  ~CrtMachine();

  crt::Machine m;
  crt::testing::FakeServices services;
  crt::Runtime runtime{services};

  // Bytes in guest memory at `at`, and a terminator.
  void plant(crt::Ptr at, std::string_view bytes);
};

}  // namespace fuzz
