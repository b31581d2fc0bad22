// Guard bytes around a harness's target in guest memory: armed before the
// engine runs, checked after, so a write outside the target is caught.
#pragma once

#include <cstring>

#include "cpu/guest.h"
#include "support/fuzz_support.h"

namespace fuzz {

struct GuardBytes {
  guest::u32 size = 256;
  guest::u8 value = 0xa5;

  void arm(guest::Machine& m, guest::Address at, guest::u32 target_size) const {
    std::memset(m.ptr(at - size), value, size);
    std::memset(m.ptr(at + target_size), value, size);
  }
  void check(const guest::Machine& m, guest::Address at, guest::u32 target_size, const char* what) const {
    for (guest::u32 i = 0; i < size; ++i) {
      fuzz::check(m.u8(at - size + i) == value, what);
      fuzz::check(m.u8(at + target_size + i) == value, what);
    }
  }
};

}  // namespace fuzz
