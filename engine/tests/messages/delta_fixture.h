// Synthetic field tables and a change dictionary at the engine's addresses
// (the real ones come from the engine image), a message-trace variable,
// and the constants the quaternion routine reads.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/messages/delta.h"
#include "message_fixture.h"

namespace engine::testing {

struct TestField {
  u32 offset;
  i32 bits;
};

class DeltaFixture : public MessageFixture {
 protected:
  static constexpr Address kFieldNames = 0x4f0000;

  DeltaFixture() {
    plant_f64(0x4d57b0, std::numbers::pi / 180.0);
    plant_f64(0x4d5390, 1.0);
    plant_f64(0x4d5688, 0.5);
    plant_f64(0x4d5738, 0.0);
    plant_i32s(0x4ebbd4, {1, 2, 0});

    entity_fields = make_entity_fields();
    plant_table(kEntityFields, entity_fields, 0);
    player_fields = make_player_fields();
    plant_table(kPlayerFields, player_fields, 100);

    trace_variable = scratch(40);
    plant_u32(client_cvar::show_messages, trace_variable);
    set_trace(0);
  }

  void set_trace(i32 level) { m.set_i32(trace_variable + 32, level); }

  // Index in the entity table of the field at `offset`.
  int entity_field(u32 offset) const { return index_of(entity_fields, offset); }
  int player_field(u32 offset) const { return index_of(player_fields, offset); }

  // Dictionary entries, each a list of entity field indexes.
  void plant_dictionary(const std::vector<std::vector<int>>& masks) {
    m.set_i32(kChangeMaskCount, i32(masks.size()));
    for (u32 e = 0; e < masks.size(); ++e) {
      const Address entry = kChangeMasks + 16 * e;
      for (u32 b = 0; b < 16; ++b) m.set_u8(entry + b, b >= 14 ? 0x99 : 0);
      for (const int i : masks[e]) m.set_u8(entry + 4 + u32(i / 8), u8(m.u8(entry + 4 + u32(i / 8)) | (1 << (i % 8))));
    }
  }
  i32 hits(u32 entry) const { return m.i32(kChangeMasks + 16 * entry); }

  Ptr record(u32 bytes, u8 fill = 0) {
    const Ptr at = scratch(bytes);
    for (u32 i = 0; i < bytes; ++i) m.set_u8(at + i, fill);
    return at;
  }
  void copy(Ptr to, Ptr from, u32 bytes) {
    for (u32 i = 0; i < bytes; ++i) m.set_u8(to + i, m.u8(from + i));
  }
  bool same(Ptr a, Ptr b, u32 bytes) const {
    for (u32 i = 0; i < bytes; ++i)
      if (m.u8(a + i) != m.u8(b + i)) return false;
    return true;
  }

  std::vector<TestField> entity_fields, player_fields;
  Ptr trace_variable = 0;

 private:
  static int index_of(const std::vector<TestField>& fields, u32 offset) {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].offset == offset) return int(i);
    return -1;
  }

  void plant_table(Address table, const std::vector<TestField>& fields, u32 first_name) {
    for (u32 i = 0; i < fields.size(); ++i) {
      const Address name = kFieldNames + 16 * (first_name + i);
      plant_text(name, "field" + std::to_string(i));
      m.set_u32(table + 12 * i, name);
      m.set_u32(table + 12 * i + 4, fields[i].offset);
      m.set_i32(table + 12 * i + 8, fields[i].bits);
    }
  }

  static i32 integer_bits(u32 n) {
    static constexpr i32 widths[] = {32, 8, 16, -16, 10, 1, 24, -8};
    return widths[n % 8];
  }

  // Every word of the record but the number, the derived words and the
  // byte block; floats where the record keeps floats.
  static std::vector<TestField> make_entity_fields() {
    std::vector<TestField> out;
    for (u32 offset = 4; offset < 488 && out.size() < 73; offset += 4) {
      const bool derived = (offset >= 0x060 && offset < 0x06c) || (offset >= 0x084 && offset < 0x090) ||
                           (offset >= 0x128 && offset < 0x178) || offset >= 0x1b4;
      const bool block = offset >= 0x178 && offset < 0x198;
      if (derived || block) continue;
      const bool is_float = (offset >= 0x054 && offset < 0x060) || (offset >= 0x078 && offset < 0x084) ||
                            (offset >= 0x0ec && offset < 0x128) || offset == 0x1a4 || offset == 0x1a8;
      const bool slot_index = offset >= 0x0d8 && offset < 0x0ec;
      out.push_back({offset, is_float ? 0 : slot_index ? -8 : integer_bits(u32(out.size()))});
    }
    return out;
  }

  static std::vector<TestField> make_player_fields() {
    std::vector<TestField> out;
    for (u32 offset = 0; offset < 1048 && out.size() < 49; offset += 4) {
      if (offset >= 0x0b0 && offset < 0x3b0) continue;
      out.push_back({offset, out.size() % 3 == 0 ? 0 : integer_bits(u32(out.size()))});
    }
    return out;
  }
};

}  // namespace engine::testing
