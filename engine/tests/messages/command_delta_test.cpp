// User-command deltas and sound-event lists.
#include <limits>

#include "delta_fixture.h"

namespace engine {
namespace {

using UC = UserCommand;
using SE = SoundEvent;

class CommandDeltas : public testing::DeltaFixture {
 protected:
  Ptr command(i32 time) {
    const Ptr c = record(UC::size);
    set(m, c, UC::time, time);
    return c;
  }
  i32 encoded_bits(Ptr from, Ptr to) {
    msg = buffer(256);
    invoke(delta_encode_usercmd, msg, from, to);
    return bits_written(msg);
  }
  void decode_into(Ptr from, Ptr to) {
    rewind(msg);
    invoke(delta_decode_usercmd, msg, from, to);
  }
  Ptr msg = 0;
};

TEST_F(CommandDeltas, TimeTravelsAsAShortDifferenceWhenItCan) {
  const struct {
    i32 from, to, bits, arrives;
  } cases[] = {
      {1000, 1016, 17, 1016}, {1000, 1255, 17, 1255}, {1000, 1256, 41, 1256},
      {1000, 990, 17, 1246},  {0, -5, 17, 251},       {-1000, 1000000, 41, 1000000},
      // The difference is taken in 32 bits: it wraps.
      {INT32_MIN, INT32_MAX, 17, INT32_MIN + 255}, {INT32_MAX, INT32_MIN, 17, INT32_MIN},
  };
  for (const auto& c : cases) {
    const Ptr from = command(c.from), to = command(c.to), out = command(0);
    EXPECT_EQ(encoded_bits(from, to), c.bits) << c.from << " -> " << c.to;
    decode_into(from, out);
    EXPECT_EQ(get(m, out, UC::time), c.arrives) << c.from << " -> " << c.to;
  }
}

TEST_F(CommandDeltas, FieldsAreSentOnlyWhenChanged) {
  const Ptr from = command(50), to = command(50), out = record(UC::size, 0xab);
  set(m, from, UC::words, i16(100), 1);
  set(m, to, UC::words, i16(-100), 1);
  EXPECT_EQ(encoded_bits(from, to), 9 + 8 + 16);

  set(m, to, UC::words, i16(-32768), 0);
  set(m, to, UC::words, i16(7), 2);
  set(m, to, UC::signed_bytes, i8(-128), 0);
  set(m, to, UC::signed_bytes, i8(127), 1);
  set(m, to, UC::signed_bytes, i8(-1), 2);
  set(m, to, UC::bytes, u8(255), 0);
  set(m, to, UC::bytes, u8(1), 1);
  EXPECT_EQ(encoded_bits(from, to), 9 + 3 * 17 + 5 * 9);
  decode_into(from, out);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(get(m, out, UC::words, i), get(m, to, UC::words, i));
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(get(m, out, UC::signed_bytes, i), get(m, to, UC::signed_bytes, i));
  for (u32 i = 0; i < 2; ++i) EXPECT_EQ(get(m, out, UC::bytes, i), get(m, to, UC::bytes, i));
  for (const u32 untouched : {0x04u, 0x07u, 0x11u, 0x12u, 0x13u}) EXPECT_EQ(m.u8(out + untouched), 0xab) << untouched;

  // Unchanged fields take the previous command's values, whatever `to` held.
  const Ptr same = command(50);
  copy(same, from, UC::size);
  encoded_bits(from, same);
  decode_into(from, out);
  EXPECT_EQ(get(m, out, UC::words, 1), 100);
  EXPECT_EQ(get(m, out, UC::bytes, 0), 0);
}

class SoundEvents : public testing::DeltaFixture {
 protected:
  SoundEvents() {
    plant_f32(0x4d5338, 0.0f);
    plant_f32(0x4d5768, -1.0f);
  }
  Ptr events(u32 count) { return record(SE::size * count); }
  Ptr event(Ptr list, u32 i) { return list + SE::size * i; }
  void sound(Ptr e, float x, float y, float z, i32 entity, i32 channel, i16 index, float volume, float attenuation) {
    set(m, e, SE::origin, x, 0);
    set(m, e, SE::origin, y, 1);
    set(m, e, SE::origin, z, 2);
    set(m, e, SE::entity, entity);
    set(m, e, SE::channel, channel);
    set(m, e, SE::sound_index, index);
    set(m, e, SE::volume, volume);
    set(m, e, SE::attenuation, attenuation);
    set(m, e, SE::stop, 0);
  }
  i32 encoded_bits(Ptr list, i32 count) {
    msg = buffer(4096);
    invoke(sound_events_encode, msg, list, count);
    return bits_written(msg);
  }
  Ptr msg = 0;
};

TEST_F(SoundEvents, WhatEachEventCosts) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float x, y, z, volume, attenuation;
    bool stop;
    i32 bits;
  } cases[] = {
      {0, 0, 0, -1, -1, true, 17},
      {1, 2, 3, -1, -1, false, 124},
      {0, 0, 0, -1, -1, false, 28},
      {-0.0f, 0, 0, -1, -1, false, 28},
      {0, 0, 5, -1, -1, false, 124},
      {0, 0, 0, 0.5f, -1, false, 60},
      {0, 0, 0, 0.5f, 2.0f, false, 92},
      {nan, 0, 0, nan, -1, false, 156},
  };
  for (const auto& c : cases) {
    const Ptr list = events(1);
    sound(list, c.x, c.y, c.z, 1000, 63, 12, c.volume, c.attenuation);
    set(m, list, SE::stop, c.stop ? 1 : 0);
    EXPECT_EQ(encoded_bits(list, 1), 1 + 6 + c.bits) << c.x << " " << c.z << " " << c.volume;
  }
}

TEST_F(SoundEvents, ListsRoundTripWithDefaultsRestored) {
  const Ptr list = events(4);
  sound(event(list, 0), 10.5f, -3, 1e6f, 17, 5, 300, 0.25f, 3.0f);
  sound(event(list, 1), 0, 0, 0, 1023, 0, 255, -1, -1);
  sound(event(list, 2), 1, 1, 1, 2, 3, 4, -1, 0.0f);
  set(m, event(list, 3), SE::entity, 44);
  set(m, event(list, 3), SE::channel, 6);
  set(m, event(list, 3), SE::stop, 7);
  encoded_bits(list, 4);

  const Ptr out = record(SE::size * 32, 0x5a);
  const Ptr count = record(4);
  rewind(msg);
  invoke(sound_events_decode, msg, out, count);
  EXPECT_EQ(m.i32(count), 4);
  for (u32 i = 0; i < 3; ++i) {
    const Ptr got = event(out, i), sent = event(list, i);
    for (u32 k = 0; k < 3; ++k) EXPECT_EQ(get(m, got, SE::origin, k), get(m, sent, SE::origin, k)) << i;
    EXPECT_EQ(get(m, got, SE::entity), get(m, sent, SE::entity)) << i;
    EXPECT_EQ(get(m, got, SE::channel), get(m, sent, SE::channel)) << i;
    EXPECT_EQ(get(m, got, SE::volume), get(m, sent, SE::volume)) << i;
    EXPECT_EQ(get(m, got, SE::attenuation), get(m, sent, SE::attenuation)) << i;
    EXPECT_EQ(get(m, got, SE::stop), 0) << i;
  }
  EXPECT_EQ(get(m, event(out, 0), SE::sound_index), 44) << "the low 8 bits of 300";
  EXPECT_EQ(get(m, event(out, 1), SE::sound_index), 255);
  // A stop sets only the entity, the channel and the flag.
  const Ptr stop = event(out, 3);
  EXPECT_EQ(get(m, stop, SE::entity), 44);
  EXPECT_EQ(get(m, stop, SE::channel), 6);
  EXPECT_EQ(get(m, stop, SE::stop), 1);
  EXPECT_EQ(m.u32(stop + 0x18), 0x5a5a5a5au);
  EXPECT_EQ(m.u16(stop + 0x14), 0x5a5au);
  EXPECT_EQ(m.u32(event(out, 4)), 0x5a5a5a5au) << "nothing past the count";
  EXPECT_EQ(read_pos(msg), size(msg));
}

TEST_F(SoundEvents, EmptyAndOverlongListsLeaveTheCountAlone) {
  const Ptr count = record(4);
  m.set_i32(count, 9);
  const Ptr list = events(1), out = record(SE::size * 32, 0x5a);
  EXPECT_EQ(encoded_bits(list, 0), 1);
  rewind(msg);
  invoke(sound_events_decode, msg, out, count);
  EXPECT_EQ(m.i32(count), 9);

  // 33 announced: 7 bits read, nothing stored.
  const Ptr overlong = reading(std::string("\x43\xff\xff\xff", 4));  // 1, then 33 in 6 bits
  invoke(sound_events_decode, overlong, out, count);
  EXPECT_EQ(m.i32(count), 9);
  EXPECT_EQ(bits_read(overlong), 7);
  for (u32 i = 0; i < SE::size * 32; ++i) ASSERT_EQ(m.u8(out + i), 0x5a) << i;
}

}  // namespace
}  // namespace engine
