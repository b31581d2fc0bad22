// The engine's growable array of 4-byte elements.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

struct PointerList : Record<12> {
  static constexpr Field<u32, 0> data{};  // capacity x 4 bytes from operator new, or null
  static constexpr Field<i32, 4> count{};
  static constexpr Field<i32, 8> capacity{};
};

GUEST_DECLARE(0x4bee60, array_reserve, Thiscall, void, (Ptr, i32));

}  // namespace engine
