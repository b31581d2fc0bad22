// The delta coders' field tables and change dictionary, which come from the
// engine image: every entity field a whole word from +4 on and every player
// field a whole word from +0, so that what the server codes arrives bit for
// bit; one dictionary entry, entity field 0 alone. Also the constants of the
// angle-to-quaternion step the entity decoder runs.
#pragma once

#include <numbers>

#include "cpu/guest.h"

namespace engine::testing {

// `first_entity_bits`: the width of entity field 0 (the others are 32 bits).
// (The message coders' own header names records the client's header also
// names, so their addresses are repeated here.)
inline void plant_delta_tables(guest::Machine& m, guest::i32 first_entity_bits = 32) {
  using namespace guest;
  constexpr Address kEntityFields = 0x4ea228, kPlayerFields = 0x4ea598;
  constexpr u32 kEntityFieldCount = 73, kPlayerFieldCount = 49;
  constexpr Address kChangeMaskCount = 0x4e6220, kChangeMasks = 0x4e6228;
  const auto field = [&](Address table, u32 i, u32 offset, i32 bits) {
    m.set_u32(table + 12 * i, 0);
    m.set_u32(table + 12 * i + 4, offset);
    m.set_i32(table + 12 * i + 8, bits);
  };
  for (u32 i = 0; i < kEntityFieldCount; ++i) field(kEntityFields, i, 4 + 4 * i, i == 0 ? first_entity_bits : 32);
  for (u32 i = 0; i < kPlayerFieldCount; ++i) field(kPlayerFields, i, 4 * i, 32);
  m.set_i32(kChangeMaskCount, 1);
  for (u32 b = 0; b < 16; ++b) m.set_u8(kChangeMasks + b, 0);
  m.set_u8(kChangeMasks + 4, 1);
  m.set_f64(0x4d57b0, std::numbers::pi / 180.0);
  m.set_f64(0x4d5390, 1.0);
  m.set_f64(0x4d5738, 0.0);
  for (u32 i = 0; i < 3; ++i) m.set_i32(0x4ebbd4 + 4 * i, i32((i + 1) % 3));
}

}  // namespace engine::testing
