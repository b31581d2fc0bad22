// Entity states as deltas: the set of changed fields travels as one 73-bit
// change mask, or as the index of a known mask in the engine's dictionary;
// a 32-byte block travels byte by byte behind a presence mask.
#include "engine/messages/delta_fields.h"
#include "engine/utilities/math.h"

namespace engine {

namespace {

using namespace delta;
using ES = EntityNetState;

constexpr Address kTextBadNumberWrite = 0x4eafd8;  // (number)
constexpr Address kTextBadNumberRead = 0x4eb050;   // (number)
constexpr Address kTextTraceRemoved = 0x4eb03c;    // (read_pos, number)
constexpr Address kTextTraceDelta = 0x4eb030;      // (read_pos, number before)
constexpr Address kTextTraceDictionary = 0x4eb020;  // (index)
constexpr Address kTextTraceExplicit = 0x4eb028;
constexpr Address kTextStatsHeader = 0x4eafb0;
constexpr Address kTextStatsShare = 0x4eaf94;  // (percent)

constexpr u32 kBlockBytes = 32;

bool mask_bit(const u8* mask, i32 i) { return (mask[i >> 3] >> (i & 7)) & 1; }

bool tracing(const Machine& m) {
  const i32 level = cvar_integer(m, client_cvar::show_messages);
  return level >= 2 || level == -1;
}

u32 block_change_mask(const Machine& m, Ptr from, Ptr to) {
  u32 mask = 0;
  for (u32 j = 0; j < kBlockBytes; ++j)
    if (m.u8(ES::byte_block.at(from, j)) != m.u8(ES::byte_block.at(to, j))) mask |= 1u << j;
  return mask;
}

// The share of dictionary-coded deltas in whole percent, in the engine's
// 32-bit arithmetic; nothing decoded yet gives 0.
i32 dictionary_share(i32 dictionary, i32 explicit_masks) {
  const i32 scaled = i32(u32(dictionary) * 100u);
  const i32 all = i32(u32(dictionary) + u32(explicit_masks));
  if (all == 0) return 0;
  if (all == -1) return i32(0u - u32(scaled));  // wraps where the processor's division would trap
  return scaled / all;
}

}  // namespace

GUEST_CDECL(0x439b20, delta_mask_lookup, i32, (Ptr mask)) {
  const i32 count = m.i32(kChangeMaskCount);
  for (i32 i = 0; i < count; ++i) {
    const Address entry = kChangeMasks + kChangeMaskEntrySize * u32(i);
    bool same = true;
    for (u32 b = 0; b < kChangeMaskBytes && same; ++b) same = m.u8(entry + 4 + b) == m.u8(mask + b);
    if (same) {
      m.set_i32(entry, m.i32(entry) + 1);
      return i;
    }
  }
  return -1;
}

GUEST_CDECL(0x439bc0, delta_encode_entity, void, (Ptr msg, Ptr from, Ptr to, i32 force)) {
  if (to == 0) {
    if (from != 0) {
      call(m, bitbuf_put_bits, msg, get(m, from, ES::number), kEntityNumberBits);
      call(m, bitbuf_put_bits, msg, 1, 1);
    }
    return;
  }
  const i32 number = get(m, to, ES::number);
  if (number < 0 || number >= kMaxEntities) com_error(m, self, kErrorFatal, kTextBadNumberWrite, number);

  StackBuffer mask(m, kChangeMaskBytes);
  zero_bytes(m, mask, kChangeMaskBytes);
  bool any_field = false;
  for (i32 i = 0; i < kEntityFieldCount; ++i) {
    const TableField f = table_field(m, kEntityFields, i);
    if (m.u32(word_at(from, f)) != m.u32(word_at(to, f))) {
      m.set_u8(mask + u32(i >> 3), u8(m.u8(mask + u32(i >> 3)) | (1u << (i & 7))));
      any_field = true;
    }
  }
  const u32 block_mask = block_change_mask(m, from, to);

  if (!any_field && block_mask == 0) {
    if (force == 0) return;
    call(m, bitbuf_put_bits, msg, number, kEntityNumberBits);
    call(m, bitbuf_put_bits, msg, 0, 1);
    call(m, bitbuf_put_bits, msg, 0, 1);
    return;
  }

  const i32 index = call(m, delta_mask_lookup, mask);
  call(m, bitbuf_put_bits, msg, number, kEntityNumberBits);
  call(m, bitbuf_put_bits, msg, 0, 1);
  call(m, bitbuf_put_bits, msg, 1, 1);
  call(m, bitbuf_put_bits, msg, index, 5);  // -1 goes out as 31
  if (index == -1) {
    for (u32 b = 0; b < kChangeMaskBytes - 1; ++b) call(m, bitbuf_put_u8, msg, i32(m.u8(mask + b)));
    call(m, bitbuf_put_bits, msg, i32(m.u8(mask + kChangeMaskBytes - 1)), 1);
  }

  for (i32 i = 0; i < kEntityFieldCount; ++i) {
    const TableField f = table_field(m, kEntityFields, i);
    const u32 word = m.u32(word_at(to, f));
    if (m.u32(word_at(from, f)) != word) write_field<self>(m, msg, f, word);
  }

  if (block_mask == 0) {
    call(m, bitbuf_put_bits, msg, 0, 1);
    return;
  }
  call(m, bitbuf_put_bits, msg, 1, 1);
  call(m, bitbuf_put_i32, msg, i32(block_mask));
  for (u32 j = 0; j < kBlockBytes; ++j)
    if (block_mask & (1u << j)) call(m, bitbuf_put_u8, msg, i32(m.u8(ES::byte_block.at(to, j))));
}

GUEST_CDECL(0x439e70, delta_decode_entity, void, (Ptr msg, Ptr from, Ptr to, i32 number)) {
  if (number < 0 || number >= kMaxEntities) com_error(m, self, kErrorDrop, kTextBadNumberRead, number);
  const i32 start = read_bit_position(m, msg) - kEntityNumberBits;
  const bool trace = tracing(m);

  if (call(m, bitbuf_get_bits, msg, 1) == 1) {
    zero_bytes(m, to, ES::size);
    set(m, to, ES::number, kNoEntity);
    if (trace) engine_print(m, self, kTextTraceRemoved, get(m, msg, MessageBuffer::read_pos), number);
    return;
  }
  if (call(m, bitbuf_get_bits, msg, 1) == 0) {
    copy_bytes(m, to, from, ES::size);
    set(m, to, ES::number, number);
    return;
  }
  if (trace) engine_print(m, self, kTextTraceDelta, get(m, msg, MessageBuffer::read_pos), get(m, to, ES::number));

  u8 mask[kChangeMaskBytes] = {};
  const i32 index = call(m, bitbuf_get_bits, msg, 5);
  if (index == kNoDictionaryEntry) {
    for (u32 b = 0; b < kChangeMaskBytes - 1; ++b) mask[b] = u8(call(m, bitbuf_get_u8, msg));
    mask[kChangeMaskBytes - 1] = u8(call(m, bitbuf_get_bits, msg, 1));
    m.set_i32(kExplicitDecodes, m.i32(kExplicitDecodes) + 1);
    if (trace) engine_print(m, self, kTextTraceExplicit);
  } else {
    // The index is the writer's own: it is not checked against the count.
    const Address entry = kChangeMasks + kChangeMaskEntrySize * u32(index);
    for (u32 b = 0; b < kChangeMaskBytes; ++b) mask[b] = m.u8(entry + 4 + b);
    m.set_i32(kDictionaryDecodes, m.i32(kDictionaryDecodes) + 1);
    if (trace) engine_print(m, self, kTextTraceDictionary, index);
  }

  set(m, to, ES::number, number);
  for (i32 i = 0; i < kEntityFieldCount; ++i) {
    const TableField f = table_field(m, kEntityFields, i);
    if (mask_bit(mask, i))
      read_field<self>(m, msg, f, to, trace);
    else
      m.set_u32(word_at(to, f), m.u32(word_at(from, f)));
  }

  copy_bytes(m, ES::byte_block.at(to), ES::byte_block.at(from), kBlockBytes);
  if (call(m, bitbuf_get_bits, msg, 1) == 1) {
    const u32 block_mask = u32(call(m, bitbuf_get_i32, msg));
    for (u32 j = 0; j < kBlockBytes; ++j)
      if (block_mask & (1u << j)) m.set_u8(ES::byte_block.at(to, j), u8(call(m, bitbuf_get_u8, msg)));
  }
  if (trace) engine_print(m, self, kTextTraceBits, read_bit_position(m, msg) - start);

  copy_bytes(m, ES::origin.at(to), ES::sent_origin.at(to), 12);
  copy_bytes(m, ES::angles.at(to), ES::sent_angles.at(to), 12);
  call(m, euler_to_quat, ES::angles.at(to), ES::rotation.at(to));
  for (u32 k = 0; k < 5; ++k)
    if (get(m, to, ES::slot_index, k) >= 0)
      call(m, euler_to_quat, ES::slot_angles.at(to, 3 * k), ES::slot_rotation.at(to, 4 * k));
}

GUEST_CDECL(0x43a220, entity_net_state_reset, void, (Ptr record)) {
  zero_bytes(m, record, ES::size);
  set(m, record, ES::float_1a8, 1.0f);
  set(m, record, ES::float_1a4, 1.0f);
  set(m, record, ES::other_entity, kNoEntity);
  set(m, record, ES::word_90, 0xffffff);
  set(m, record, ES::word_1ac, 16);
  for (u32 k = 0; k < 5; ++k) set(m, record, ES::slot_index, -1, k);
}

GUEST_CDECL(0x439b80, delta_stats_command, void, ()) {
  engine_print(m, self, kTextStatsHeader);
  engine_print(m, self, kTextStatsShare, dictionary_share(m.i32(kDictionaryDecodes), m.i32(kExplicitDecodes)));
}

}  // namespace engine
