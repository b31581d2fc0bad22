// What the entity and player coders share: one table field written or read,
// with floats that hold small whole numbers sent in 13 bits.
#pragma once

#include "engine/common/core_services.h"
#include "engine/messages/delta.h"
#include "engine/messages/message_buffer.h"

namespace engine::delta {

inline constexpr i32 kFloatIntBits = 13;
inline constexpr i32 kFloatIntBias = 4096;  // whole numbers -4,096 to 4,095

// Trace texts of a field read: (name, integer) and (name, double).
inline constexpr Address kTextTraceInteger = 0x4eb010;
inline constexpr Address kTextTraceFloat = 0x4eb018;
inline constexpr Address kTextTraceBits = 0x4eb004;  // (bits this record took)

struct TableField {
  Ptr name;
  i32 offset;
  i32 bits;
};

inline TableField table_field(const Machine& m, Address table, i32 index) {
  const Address entry = table + DeltaField::size * u32(index);
  return {get(m, entry, DeltaField::name), get(m, entry, DeltaField::offset), get(m, entry, DeltaField::bits)};
}

inline Address word_at(Ptr record, const TableField& f) { return record + u32(f.offset); }

inline void copy_bytes(Machine& m, Ptr destination, Ptr source, u32 count) {
  for (u32 i = 0; i < count; ++i) m.set_u8(destination + i, m.u8(source + i));
}
inline void zero_bytes(Machine& m, Ptr destination, u32 count) {
  for (u32 i = 0; i < count; ++i) m.set_u8(destination + i, 0);
}

// The value of a changed field: an integer in its bit count; a float as a
// 0 bit and its whole value in 13 bits, or a 1 bit and its 32-bit pattern.
template <Address Caller>
void write_field(Machine& m, Ptr msg, const TableField& f, u32 word) {
  using C = Calls<Caller>;
  if (f.bits != 0) {
    C::call(m, bitbuf_put_bits, msg, i32(word), f.bits);
    return;
  }
  const double value = bits_f32(word);
  const i32 whole = ftol(value);
  if (double(whole) == value && whole >= -kFloatIntBias && whole < kFloatIntBias) {
    C::call(m, bitbuf_put_bits, msg, 0, 1);
    C::call(m, bitbuf_put_bits, msg, whole + kFloatIntBias, kFloatIntBits);
  } else {
    C::call(m, bitbuf_put_bits, msg, 1, 1);
    C::call(m, bitbuf_put_bits, msg, i32(word), 32);
  }
}

// Reads a changed field's value into `to`, printing it when tracing.
template <Address Caller>
void read_field(Machine& m, Ptr msg, const TableField& f, Ptr to, bool trace) {
  using C = Calls<Caller>;
  if (f.bits != 0) {
    const i32 value = C::call(m, bitbuf_get_bits, msg, f.bits);
    m.set_i32(word_at(to, f), value);
    if (trace) engine_print(m, Caller, kTextTraceInteger, f.name, value);
  } else if (C::call(m, bitbuf_get_bits, msg, 1) == 0) {
    const i32 whole = C::call(m, bitbuf_get_bits, msg, kFloatIntBits) - kFloatIntBias;
    m.set_f32(word_at(to, f), float(whole));
    if (trace) engine_print(m, Caller, kTextTraceInteger, f.name, whole);
  } else {
    const u32 word = u32(C::call(m, bitbuf_get_bits, msg, 32));
    m.set_u32(word_at(to, f), word);
    if (trace) engine_print(m, Caller, kTextTraceFloat, f.name, double(bits_f32(word)));
  }
}

}  // namespace engine::delta
