// Player-state deltas: a change bit per field, six arrays behind presence
// masks, 16 bits an element.
#include <string>

#include "delta_fixture.h"

namespace engine {
namespace {

using testing::TestField;

constexpr u32 kSize = PlayerNetState::size;
constexpr i32 kEmptyDelta = 49 + 6;

class PlayerDeltas : public testing::DeltaFixture {
 protected:
  static Address element(Ptr state, u32 array, u32 j) { return state + 0x0b0 + 0x80 * array + 4 * j; }

  i32 encoded_bits(Ptr from, Ptr to) {
    msg = buffer(8192);
    invoke(delta_encode_player, msg, from, to);
    return bits_written(msg);
  }
  void decode_into(Ptr from, Ptr to) {
    rewind(msg);
    invoke(delta_decode_player, msg, from, to);
  }

  Ptr msg = 0;
};

TEST_F(PlayerDeltas, UnchangedStatesCostOneBitAFieldAndAnArray) {
  const Ptr from = record(kSize, 0x3c), to = record(kSize, 0x3c), out = record(kSize, 0xee);
  EXPECT_EQ(encoded_bits(from, to), kEmptyDelta);
  decode_into(from, out);
  EXPECT_TRUE(same(out, from, kSize));

  // No earlier state stands for an all-zero one, on both sides.
  const Ptr zeros = record(kSize);
  EXPECT_EQ(encoded_bits(0, zeros), kEmptyDelta);
  decode_into(0, out);
  EXPECT_TRUE(same(out, zeros, kSize));
}

TEST_F(PlayerDeltas, ArrayElementsTravelIn16Bits) {
  const struct {
    u32 array, element;
    i32 value, arrives;
    i32 bits;
  } cases[] = {
      {0, 0, 40000, -25536, kEmptyDelta + 32 + 16},
      {2, 7, -5, -5, kEmptyDelta + 32 + 16},
      {3, 4, 32767, 32767, kEmptyDelta + 32 + 16},
      {5, 31, 1, 1, 49 + 5 + 1 + 32 + 16},  // last: read again below
  };
  for (const auto& c : cases) {
    const Ptr from = record(kSize), to = record(kSize), out = record(kSize);
    m.set_i32(element(to, c.array, c.element), c.value);
    EXPECT_EQ(encoded_bits(from, to), c.bits) << c.array << "/" << c.element;
    decode_into(from, out);
    EXPECT_EQ(m.i32(element(out, c.array, c.element)), c.arrives);
  }
  // Element 31 of array 6 alone: after 54 zero bits a 1, the mask, the element.
  rewind(msg);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 32), 0);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 22), 0);
  EXPECT_EQ(invoke(bitbuf_get_bits, msg, 1), 1);
  EXPECT_EQ(u32(invoke(bitbuf_get_bits, msg, 32)), 0x80000000u);
}

TEST_F(PlayerDeltas, FieldCosts) {
  const int float_field = player_field(0x000);
  const int int_field = player_field(0x004);
  ASSERT_EQ(player_fields[size_t(float_field)].bits, 0);
  const i32 int_bits = std::abs(player_fields[size_t(int_field)].bits);
  const struct {
    u32 offset;
    u32 word;
    i32 bits;
  } cases[] = {
      {0x000, f32_bits(2.0f), 15},
      {0x000, f32_bits(0.25f), 34},
      {0x000, f32_bits(-0.0f), 15},
      {0x004, 1, 1 + int_bits},
  };
  for (const auto& c : cases) {
    const Ptr from = record(kSize), to = record(kSize), out = record(kSize);
    m.set_u32(to + c.offset, c.word);
    EXPECT_EQ(encoded_bits(from, to), kEmptyDelta - 1 + c.bits) << std::hex << c.word;
    decode_into(from, out);
    EXPECT_EQ(m.u32(out + c.offset), c.word == f32_bits(-0.0f) ? 0u : c.word);
  }
}

TEST_F(PlayerDeltas, WholeStatesRoundTrip) {
  const Ptr from = record(kSize), to = record(kSize), out = record(kSize, 0x11);
  for (u32 i = 0; i < kSize; i += 4) m.set_u32(from + i, i * 0x01010101u);
  copy(to, from, kSize);
  for (u32 i = 0; i < player_fields.size(); i += 2) {
    const TestField& f = player_fields[i];
    if (f.bits == 0) {
      m.set_f32(to + f.offset, float(i) * (i % 4 ? 0.75f : 1.0f));
    } else {
      const u32 width = u32(std::abs(f.bits));
      const u32 value = width == 32 ? 0xdeadbeefu : (0x5au & ((1u << width) - 1));
      m.set_u32(to + f.offset, value);
    }
  }
  for (u32 a = 0; a < 6; a += 1)
    for (u32 j = a; j < 32; j += 5) m.set_i32(element(to, a, j), i32(j * 1000) - 16000);
  encoded_bits(from, to);
  decode_into(from, out);
  for (u32 i = 0; i < kSize; i += 4) ASSERT_EQ(m.u32(out + i), m.u32(to + i)) << std::hex << i;
}

TEST_F(PlayerDeltas, ArraysReadPastTheEndBecomeAllMinusOne) {
  // 49 unchanged fields, then array 1 present, then the data ends.
  const Ptr short_msg = reading(std::string("\0\0\0\0\0\0\x02", 7));
  const Ptr from = record(kSize), out = record(kSize);
  invoke(delta_decode_player, short_msg, from, out);
  for (u32 j = 0; j < 32; ++j) EXPECT_EQ(m.i32(element(out, 0, j)), -1) << j;
}

TEST_F(PlayerDeltas, TraceLevels) {
  const Ptr from = record(kSize), to = record(kSize), out = record(kSize);
  m.set_f32(to + 0x000, 3.0f);
  m.set_f32(to + 0x00c, 0.5f);
  m.set_i32(element(to, 1, 0), 9);
  const struct {
    i32 level;
    bool fields, labels;
  } cases[] = {{0, false, false}, {1, false, false}, {-1, false, false}, {2, true, false},
               {-2, true, false}, {3, true, false},  {4, true, true}};
  for (const auto& c : cases) {
    core.prints.clear();
    set_trace(c.level);
    encoded_bits(from, to);
    decode_into(from, out);
    EXPECT_EQ(prints_of(0x4eb0c0).size(), c.fields ? 1u : 0u) << c.level;
    EXPECT_EQ(prints_of(0x4eb010).size(), c.fields ? 1u : 0u) << c.level;
    EXPECT_EQ(prints_of(0x4eb018).size(), c.fields ? 1u : 0u) << c.level;
    const auto labels = prints_of(0x4e4130);
    ASSERT_EQ(labels.size(), c.labels ? 1u : 0u) << c.level;
    if (c.labels) EXPECT_EQ(labels[0].word(0), 0x4eb0a8u) << "array 2's label";
    const auto bits = prints_of(0x4eb004);
    ASSERT_EQ(bits.size(), c.fields ? 1u : 0u) << c.level;
    if (c.fields) EXPECT_EQ(bits[0].value(0), kEmptyDelta + 14 + 33 + 32 + 16);
  }
}

TEST_F(PlayerDeltas, EntriesAreRegistered) {
  for (const Address a : {0x43a280u, 0x43a680u, 0x439bc0u, 0x439e70u, 0x43a220u, 0x439b20u, 0x439b80u, 0x439960u,
                          0x439a50u, 0x43aaa0u, 0x43ac30u})
    EXPECT_NE(m.dispatch_map.find(a), nullptr) << std::hex << a;
}

}  // namespace
}  // namespace engine
