// Entity-state deltas: what each kind of change costs on the wire, round
// trips through the reader, and the reader's derived values and counters.
#include <cmath>
#include <limits>
#include <string>

#include "delta_fixture.h"
#include "engine/utilities/math.h"

namespace engine {
namespace {

using ES = EntityNetState;
using testing::TestField;

constexpr Address kTextBadNumberWrite = 0x4eafd8;
constexpr Address kTextBadNumberRead = 0x4eb050;

class EntityDeltas : public testing::DeltaFixture {
 protected:
  EntityDeltas() {
    origin_x = entity_field(0x054);
    plant_dictionary({{origin_x}, {entity_field(0x058), entity_field(0x05c)}});
  }

  Ptr state(i32 number, u8 fill = 0) {
    const Ptr s = record(ES::size, fill);
    set(m, s, ES::number, number);
    return s;
  }

  // Bits that encoding `to` against `from` writes.
  i32 encoded_bits(Ptr from, Ptr to, i32 force = 0) {
    msg = buffer(4096);
    invoke(delta_encode_entity, msg, from, to, force);
    return bits_written(msg);
  }

  // Reads back what the last encode wrote, the number first as a client does.
  void decode_into(Ptr from, Ptr to) {
    rewind(msg);
    const i32 number = invoke(bitbuf_get_bits, msg, 10);
    invoke(delta_decode_entity, msg, from, to, number);
  }

  int origin_x = 0;
  Ptr msg = 0;
};

TEST_F(EntityDeltas, RemovalsAndUnchangedRecords) {
  const Ptr from = state(5), to = state(9);
  EXPECT_EQ(encoded_bits(0, 0), 0);
  EXPECT_EQ(encoded_bits(from, 0), 11);
  rewind(msg);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 10), 5);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 1), 1);

  const Ptr unchanged = state(5);
  EXPECT_EQ(encoded_bits(from, unchanged, 0), 0) << "nothing changed, nothing forced";
  EXPECT_EQ(encoded_bits(from, unchanged, 1), 12);

  // The forced copy arrives as from with the new number.
  m.set_i32(from + 0x100, 77);
  m.set_u32(from + 0x128, 0x12345678);  // derived words are copied as they are
  m.set_i32(unchanged + 0x100, 77);
  m.set_u32(unchanged + 0x128, 0x12345678);
  set(m, unchanged, ES::number, 9);
  set(m, from, ES::number, 9);
  encoded_bits(from, unchanged, 1);
  set(m, from, ES::number, 5);
  decode_into(from, to);
  EXPECT_EQ(get(m, to, ES::number), 9);
  set(m, to, ES::number, 5);
  EXPECT_TRUE(same(from, to, ES::size));
}

TEST_F(EntityDeltas, FloatFieldCosts) {
  struct Case {
    float value;
    i32 field_bits;
    float arrives;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {3.0f, 14, 3.0f},       {3.5f, 33, 3.5f},       {5000.0f, 33, 5000.0f}, {-4096.0f, 14, -4096.0f},
      {4095.0f, 14, 4095.0f}, {4096.0f, 33, 4096.0f}, {-4097.0f, 33, -4097.0f}, {-0.0f, 14, 0.0f},
      {nan, 33, nan},         {1e10f, 33, 1e10f},
  };
  for (const Case& c : cases) {
    const Ptr from = state(3), to = state(3), out = state(0);
    m.set_f32(to + 0x054, c.value);
    // Header, dictionary index 0, the field, no block.
    EXPECT_EQ(encoded_bits(from, to), 12 + 5 + c.field_bits + 1) << c.value;
    decode_into(from, out);
    EXPECT_EQ(m.u32(out + 0x054), f32_bits(c.arrives)) << c.value;
  }
}

TEST_F(EntityDeltas, MasksOutsideTheDictionaryTravelWhole) {
  const Ptr from = state(7), to = state(7), out = state(0);
  m.set_i32(to + 0x004, 0x11);  // a 32-bit field, not in any dictionary mask
  EXPECT_EQ(encoded_bits(from, to), 12 + 5 + 73 + 32 + 1);
  rewind(msg);
  invoke(bitbuf_get_bits, msg, 12);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 5), 31);
  decode_into(from, out);
  EXPECT_EQ(m.i32(out + 0x004), 0x11);
  EXPECT_EQ(m.i32(kExplicitDecodes), 1);
  EXPECT_EQ(m.i32(kDictionaryDecodes), 0);

  // The last table field rides in the mask's single bit 72.
  const Ptr last_to = state(7);
  const TestField last = entity_fields[72];
  m.set_i32(last_to + last.offset, 1);
  EXPECT_EQ(encoded_bits(from, last_to), 12 + 5 + 73 + std::abs(last.bits) + 1);
  decode_into(from, out);
  EXPECT_EQ(m.i32(out + last.offset), 1);
}

TEST_F(EntityDeltas, DictionaryHitsAreCountedByBothSides) {
  const Ptr from = state(2), to = state(2), out = state(0);
  m.set_f32(to + 0x058, 1.0f);
  m.set_f32(to + 0x05c, 2.0f);
  EXPECT_EQ(encoded_bits(from, to), 12 + 5 + 14 + 14 + 1);
  EXPECT_EQ(hits(1), 1);
  EXPECT_EQ(hits(0), 0);
  rewind(msg);
  invoke(bitbuf_get_bits, msg, 12);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 5), 1);
  decode_into(from, out);
  EXPECT_EQ(m.f32(out + 0x058), 1.0f);
  EXPECT_EQ(m.f32(out + 0x05c), 2.0f);
  EXPECT_EQ(m.i32(kDictionaryDecodes), 1);
}

TEST_F(EntityDeltas, TheByteBlockTravelsBehindAPresenceMask) {
  const Ptr from = state(4), to = state(4), out = state(0);
  m.set_u8(to + 0x178 + 31, 0x9c);
  const i32 header = 12 + 5 + 73;  // an empty field mask is no dictionary entry here
  EXPECT_EQ(encoded_bits(from, to), header + 1 + 32 + 8);
  rewind(msg);
  invoke(bitbuf_get_bits, msg, header);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 1), 1);
  EXPECT_EQ(u32(invoke(bitbuf_get_bits, msg, 32)), 0x80000000u);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 8), 0x9c);

  m.set_u8(from + 0x178 + 3, 0x44);
  m.set_u8(to + 0x178 + 3, 0x44);
  m.set_u8(from + 0x178 + 5, 0x55);
  encoded_bits(from, to);
  decode_into(from, out);
  for (u32 j = 0; j < 32; ++j) EXPECT_EQ(m.u8(out + 0x178 + j), m.u8(to + 0x178 + j)) << j;
}

TEST_F(EntityDeltas, EveryFieldRoundTripsWithItsDerivedValues) {
  const Ptr from = state(11), to = state(11), out = state(0, 0xcd);
  for (u32 i = 0; i < entity_fields.size(); ++i) {
    const TestField& f = entity_fields[i];
    if (f.bits == 0) {
      m.set_f32(to + f.offset, i % 2 ? float(i) * 1.25f : float(i) - 40.0f);
    } else {
      const u32 width = u32(f.bits < 0 ? -f.bits : f.bits);
      const u32 low = width == 32 ? 0xa5a5a5a5u : (0xa5a5a5a5u & ((1u << width) - 1));
      m.set_u32(to + f.offset, f.bits < 0 && (low >> (width - 1)) & 1 ? low | ~((1u << width) - 1) : low);
    }
  }
  // Slots 1 and 3 unused: their rotations keep what `out` held.
  for (u32 k = 0; k < 5; ++k) m.set_i32(to + 0x0d8 + 4 * k, k == 1 || k == 3 ? -1 : i32(k));
  for (u32 j = 0; j < 32; ++j) m.set_u8(to + 0x178 + j, u8(j * 7));

  encoded_bits(from, to);
  decode_into(from, out);
  for (const TestField& f : entity_fields) {
    EXPECT_EQ(m.u32(out + f.offset), m.u32(to + f.offset)) << std::hex << f.offset;
  }
  for (u32 j = 0; j < 32; ++j) EXPECT_EQ(m.u8(out + 0x178 + j), u8(j * 7));
  EXPECT_EQ(get(m, out, ES::number), 11);

  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(m.u32(out + 0x060 + 4 * i), m.u32(out + 0x054 + 4 * i));
    EXPECT_EQ(m.u32(out + 0x084 + 4 * i), m.u32(out + 0x078 + 4 * i));
  }
  const Ptr q = scratch(16);
  invoke(euler_to_quat, out + 0x084, q);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(m.u32(out + 0x1b4 + 4 * i), m.u32(q + 4 * i));
  for (u32 k = 0; k < 5; ++k) {
    invoke(euler_to_quat, out + 0x0ec + 12 * k, q);
    for (u32 i = 0; i < 4; ++i) {
      const u32 got = m.u32(out + 0x128 + 16 * k + 4 * i);
      EXPECT_EQ(got, k == 1 || k == 3 ? 0xcdcdcdcdu : m.u32(q + 4 * i)) << "slot " << k;
    }
  }
}

TEST_F(EntityDeltas, RemovedEntitiesAreClearedToNone) {
  const Ptr from = state(6), out = state(0, 0xcd);
  encoded_bits(from, 0);
  decode_into(from, out);
  EXPECT_EQ(get(m, out, ES::number), kNoEntity);
  for (u32 i = 4; i < ES::size; ++i) ASSERT_EQ(m.u8(out + i), 0) << i;
}

TEST_F(EntityDeltas, EntityNumbersOutsideTheRange) {
  for (const i32 number : {-1, 1024, 5000}) {
    const Ptr from = state(1), to = state(number);
    const Ptr msg = buffer(64);
    EXPECT_EQ(i32(expect_error(kErrorFatal, kTextBadNumberWrite, [&] { invoke(delta_encode_entity, msg, from, to, 1); })
                      .first_value),
              number);
    const testing::RaisedError e =
        expect_error(kErrorDrop, kTextBadNumberRead, [&] { invoke(delta_decode_entity, msg, from, to, number); });
    EXPECT_EQ(i32(e.first_value), number);
  }
}

TEST_F(EntityDeltas, MaskLookupFindsTheFirstEqualEntry) {
  plant_dictionary({{1}, {2, 3}, {2, 3}, {72}});
  const Ptr mask = record(10);
  m.set_u8(mask, 0x0c);
  EXPECT_EQ(invoke(delta_mask_lookup, mask), 1);
  EXPECT_EQ(hits(1), 1);
  EXPECT_EQ(hits(2), 0);
  m.set_u8(mask, 0);
  m.set_u8(mask + 9, 1);
  EXPECT_EQ(invoke(delta_mask_lookup, mask), 3);
  m.set_u8(mask + 9, 3);
  EXPECT_EQ(invoke(delta_mask_lookup, mask), -1);
  for (const i32 count : {0, -5}) {
    m.set_i32(kChangeMaskCount, count);
    m.set_u8(mask, 0x02);
    m.set_u8(mask + 9, 0);
    EXPECT_EQ(invoke(delta_mask_lookup, mask), -1);
  }
}

TEST_F(EntityDeltas, TraceLevels) {
  const Ptr from = state(8), to = state(8), out = state(0);
  m.set_f32(to + 0x054, 2.0f);
  m.set_f32(to + 0x058, 0.5f);  // explicit mask, one whole and one 32-bit float
  for (const auto& [level, traced] : {std::pair{0, false}, {1, false}, {-2, false}, {2, true}, {-1, true}, {4, true}}) {
    core.prints.clear();
    set_trace(level);
    encoded_bits(from, to);
    decode_into(from, out);
    if (!traced) {
      EXPECT_TRUE(core.prints.empty()) << level;
      continue;
    }
    EXPECT_EQ(prints_of(0x4eb030).size(), 1u) << level;
    EXPECT_EQ(prints_of(0x4eb028).size(), 1u) << level;
    const auto whole = prints_of(0x4eb010);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(text_at(whole[0].word(0)), "field" + std::to_string(origin_x));
    EXPECT_EQ(whole[0].value(1), 2);
    const auto exact = prints_of(0x4eb018);
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0].f64(1), 0.5);
    const auto bits = prints_of(0x4eb004);
    ASSERT_EQ(bits.size(), 1u);
    EXPECT_EQ(bits[0].value(0), 12 + 5 + 73 + 14 + 33 + 1);
  }
}

TEST_F(EntityDeltas, ResetGivesTheDefaults) {
  const Ptr s = record(ES::size, 0xff);
  invoke(entity_net_state_reset, s);
  for (u32 offset = 0; offset < ES::size; offset += 4) {
    u32 expected = 0;
    if (offset == 0x1a4 || offset == 0x1a8) expected = f32_bits(1.0f);
    if (offset == 0x0a0) expected = 1023;
    if (offset == 0x090) expected = 0xffffff;
    if (offset == 0x1ac) expected = 16;
    if (offset >= 0x0d8 && offset <= 0x0e8) expected = 0xffffffffu;
    EXPECT_EQ(m.u32(s + offset), expected) << std::hex << offset;
  }
}

TEST_F(EntityDeltas, StatisticsGiveTheDictionaryShare) {
  const struct {
    i32 dictionary, explicit_masks, percent;
  } cases[] = {{0, 0, 0}, {3, 1, 75}, {1, 2, 33}, {5, 0, 100}};
  for (const auto& c : cases) {
    core.prints.clear();
    m.set_i32(kDictionaryDecodes, c.dictionary);
    m.set_i32(kExplicitDecodes, c.explicit_masks);
    invoke(delta_stats_command);
    ASSERT_EQ(core.prints.size(), 2u);
    EXPECT_EQ(core.prints[0].format, 0x4eafb0u);
    EXPECT_EQ(core.prints[1].format, 0x4eaf94u);
    EXPECT_EQ(core.prints[1].value(0), c.percent);
  }
}

}  // namespace
}  // namespace engine
