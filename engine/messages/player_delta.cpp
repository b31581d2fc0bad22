// Player states as deltas: a change bit for every table field, then six
// arrays of 32 words, each behind a presence mask with 16 bits an element.
#include "engine/messages/delta_fields.h"

namespace engine {

namespace {

using namespace delta;
using PS = PlayerNetState;

constexpr Address kTextTraceStart = 0x4eb0c0;  // (read_pos)
constexpr Address kTextArrayLabelFormat = 0x4e4130;  // (label)
constexpr Address kArrayLabels[kPlayerArrayCount] = {0x4eb0b4, 0x4eb0a8, 0x4eb098, 0x4eb090, 0x4eb080, 0x4eb06c};

constexpr i32 kLabelLevel = 4;

Address element(Ptr record, u32 array, u32 j) { return PS::arrays.at(record, kPlayerArrayLength * array + j); }

}  // namespace

GUEST_CDECL(0x43a280, delta_encode_player, void, (Ptr msg, Ptr from, Ptr to)) {
  StackBuffer zero(m, PS::size);
  if (from == 0) {
    zero_bytes(m, zero, PS::size);
    from = zero;
  }
  for (i32 i = 0; i < kPlayerFieldCount; ++i) {
    const TableField f = table_field(m, kPlayerFields, i);
    const u32 word = m.u32(word_at(to, f));
    if (m.u32(word_at(from, f)) == word) {
      call(m, bitbuf_put_bits, msg, 0, 1);
      continue;
    }
    call(m, bitbuf_put_bits, msg, 1, 1);
    write_field<self>(m, msg, f, word);
  }
  for (u32 a = 0; a < kPlayerArrayCount; ++a) {
    u32 present = 0;
    for (u32 j = 0; j < kPlayerArrayLength; ++j)
      if (m.u32(element(from, a, j)) != m.u32(element(to, a, j))) present |= 1u << j;
    if (present == 0) {
      call(m, bitbuf_put_bits, msg, 0, 1);
      continue;
    }
    call(m, bitbuf_put_bits, msg, 1, 1);
    call(m, bitbuf_put_i32, msg, i32(present));
    for (u32 j = 0; j < kPlayerArrayLength; ++j)
      if (present & (1u << j)) call(m, bitbuf_put_i16, msg, m.i32(element(to, a, j)));
  }
}

GUEST_CDECL(0x43a680, delta_decode_player, void, (Ptr msg, Ptr from, Ptr to)) {
  StackBuffer zero(m, PS::size);
  if (from == 0) {
    zero_bytes(m, zero, PS::size);
    from = zero;
  }
  copy_bytes(m, to, from, PS::size);
  const i32 start = read_bit_position(m, msg);
  const i32 level = cvar_integer(m, client_cvar::show_messages);
  const bool trace = level >= 2 || level == -2;
  if (trace) engine_print(m, self, kTextTraceStart, get(m, msg, MessageBuffer::read_pos));

  for (i32 i = 0; i < kPlayerFieldCount; ++i) {
    const TableField f = table_field(m, kPlayerFields, i);
    if (call(m, bitbuf_get_bits, msg, 1) == 1) read_field<self>(m, msg, f, to, trace);
  }
  for (u32 a = 0; a < kPlayerArrayCount; ++a) {
    if (call(m, bitbuf_get_bits, msg, 1) == 0) continue;
    if (cvar_integer(m, client_cvar::show_messages) == kLabelLevel)
      engine_print(m, self, kTextArrayLabelFormat, kArrayLabels[a]);
    const u32 present = u32(call(m, bitbuf_get_i32, msg));
    for (u32 j = 0; j < kPlayerArrayLength; ++j)
      if (present & (1u << j)) m.set_i32(element(to, a, j), call(m, bitbuf_get_i16, msg));
  }
  if (trace) engine_print(m, self, kTextTraceBits, read_bit_position(m, msg) - start);
}

}  // namespace engine
