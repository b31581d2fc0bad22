// Message buffers. The writer and the reader share one bit position: a
// buffer is either being written or being read.
#include "engine/common/image_data.h"
#include "engine/messages/message_buffer.h"

#include <algorithm>

#include "engine/common/core_services.h"

namespace engine {

namespace {

using MB = MessageBuffer;

constexpr Address kTextOverflowNotAllowed = 0x4eaf20;
constexpr Address kTextReserveTooLarge = 0x4eaef8;  // (length)
constexpr Address kTextOverflowed = 0x4eaee0;
constexpr Address kTextBadBitCount = 0x4eaf54;  // (count)
constexpr Address kTextTooLongToWrite = 0x4eaf70;
const ImageF32 kFloatPastEnd{kMinusOneF};

constexpr u32 kMaxText = 1024;  // a text and its zero

i32 field(const Machine& m, Ptr msg, auto f) { return get(m, msg, f); }

// Whether `bytes` whole bytes are left to read.
bool bytes_left(const Machine& m, Ptr msg, i32 bytes) {
  return i64(field(m, msg, MB::read_pos)) + bytes <= i64(field(m, msg, MB::size_written));
}

// Reads a text into `out` until the end of the data, a zero or `stop`; a
// '%' is stored as '.', so that the text is never taken for a format.
template <class GetU8>
Ptr read_text(Machine& m, Address out, int stop, GetU8 get_u8) {
  u32 stored = 0;
  while (stored < kMaxText - 1) {
    const i32 c = get_u8();
    if (c == -1 || c == 0 || c == stop) break;
    m.set_u8(out + stored++, c == '%' ? '.' : u8(c));
  }
  m.set_u8(out + stored, 0);
  return out;
}

}  // namespace

GUEST_CDECL(0x439310, bitbuf_init, void, (Ptr msg, Ptr data, i32 capacity)) {
  for (u32 i = 0; i < MB::size; ++i) m.set_u8(msg + i, 0);
  set(m, msg, MB::data, data);
  set(m, msg, MB::capacity, capacity);
}

GUEST_CDECL(0x439330, bitbuf_clear, void, (Ptr msg)) {
  set(m, msg, MB::size_written, 0);
  set(m, msg, MB::has_overflowed, 0);
  set(m, msg, MB::bit_pos, 0);
}

GUEST_CDECL(0x439340, bitbuf_begin_reading, void, (Ptr msg)) {
  set(m, msg, MB::read_pos, 0);
  set(m, msg, MB::bit_pos, 0);
}

GUEST_CDECL(0x439350, bitbuf_end_bit_reading, void, (Ptr msg)) {
  if (field(m, msg, MB::bit_pos) != 0) {
    set(m, msg, MB::read_pos, field(m, msg, MB::read_pos) + 1);
    set(m, msg, MB::bit_pos, 0);
  }
}

GUEST_CDECL(0x439370, bitbuf_reserve, Ptr, (Ptr msg, i32 length)) {
  // The partly filled byte is left as it is and the byte after it skipped;
  // the reader skips it the same way.
  if (field(m, msg, MB::bit_pos) != 0) {
    set(m, msg, MB::size_written, field(m, msg, MB::size_written) + 1);
    set(m, msg, MB::bit_pos, 0);
  }
  const i32 capacity = field(m, msg, MB::capacity);
  if (i64(field(m, msg, MB::size_written)) + length > capacity) {
    if (field(m, msg, MB::may_overflow) == 0) com_error(m, self, kErrorFatal, kTextOverflowNotAllowed);
    if (length > capacity) com_error(m, self, kErrorFatal, kTextReserveTooLarge, length);
    engine_print(m, self, kTextOverflowed);
    call(m, bitbuf_clear, msg);
    set(m, msg, MB::has_overflowed, 1);
  }
  const i32 size = field(m, msg, MB::size_written);
  set(m, msg, MB::size_written, size + length);
  return get(m, msg, MB::data) + u32(size);
}

GUEST_CDECL(0x4393f0, bitbuf_put_bytes, void, (Ptr msg, Ptr source, i32 length)) {
  const Ptr at = call(m, bitbuf_reserve, msg, length);
  for (i32 i = 0; i < length; ++i) m.set_u8(at + u32(i), m.u8(source + u32(i)));
}

GUEST_CDECL(0x439420, bitbuf_put_bits, void, (Ptr msg, i32 value, i32 bits)) {
  if (i64(field(m, msg, MB::capacity)) - field(m, msg, MB::size_written) < 4) {
    set(m, msg, MB::has_overflowed, 1);
    return;
  }
  if (bits == 0 || bits < -31 || bits > 32) com_error(m, self, kErrorDrop, kTextBadBitCount, bits);
  i32 n = bits < 0 ? -bits : bits;
  const Ptr data = get(m, msg, MB::data);
  i32 size = field(m, msg, MB::size_written);
  u32 bit_pos = u32(field(m, msg, MB::bit_pos)) & 7;
  while (n > 0) {
    if (bit_pos == 0) m.set_u8(data + u32(size++), 0);
    const i32 k = std::min(i32(8 - bit_pos), n);
    const Address at = data + u32(size - 1);
    m.set_u8(at, u8(m.u8(at) | ((u32(value) & ((1u << k) - 1)) << bit_pos)));
    value >>= k;
    bit_pos = (bit_pos + u32(k)) & 7;
    n -= k;
  }
  set(m, msg, MB::size_written, size);
  set(m, msg, MB::bit_pos, i32(bit_pos));
}

GUEST_CDECL(0x439520, bitbuf_get_bits, i32, (Ptr msg, i32 bits)) {
  const bool is_signed = bits < 0;
  const i32 n = is_signed ? i32(0u - u32(bits)) : bits;
  const Ptr data = get(m, msg, MB::data);
  i32 read_pos = field(m, msg, MB::read_pos);
  u32 bit_pos = u32(field(m, msg, MB::bit_pos)) & 7;
  u32 result = 0;
  for (i32 done = 0; done < n;) {
    if (bit_pos == 0) ++read_pos;
    const i32 k = std::min(i32(8 - bit_pos), n - done);
    const u32 part = (u32(m.u8(data + u32(read_pos - 1))) >> bit_pos) & ((1u << k) - 1);
    result |= part << (done & 31);  // the shift count as the processor takes it
    bit_pos = (bit_pos + u32(k)) & 7;
    done += k;
  }
  set(m, msg, MB::read_pos, read_pos);
  set(m, msg, MB::bit_pos, i32(bit_pos));
  if (is_signed && n > 0 && n < 32 && (result >> (n - 1)) & 1) result |= ~0u << n;
  return i32(result);
}

GUEST_CDECL(0x4395e0, bitbuf_put_u8, void, (Ptr msg, i32 value)) { call(m, bitbuf_put_bits, msg, value, 8); }
GUEST_CDECL(0x439600, bitbuf_put_i16, void, (Ptr msg, i32 value)) { call(m, bitbuf_put_bits, msg, value, 16); }
GUEST_CDECL(0x439620, bitbuf_put_i32, void, (Ptr msg, i32 value)) { call(m, bitbuf_put_bits, msg, value, 32); }
GUEST_CDECL(0x439640, bitbuf_put_float, void, (Ptr msg, u32 bits)) {
  call(m, bitbuf_put_bits, msg, i32(bits), 32);
}

GUEST_CDECL(0x439660, bitbuf_put_text, void, (Ptr msg, Ptr text)) {
  if (text == 0) {
    call(m, bitbuf_put_bytes, msg, Ptr{kTextEmpty}, 1);
    return;
  }
  u32 length = 0;
  while (length < kMaxText && m.u8(text + length) != 0) ++length;
  if (length >= kMaxText) {
    engine_print(m, self, kTextTooLongToWrite);
    call(m, bitbuf_put_bytes, msg, Ptr{kTextEmpty}, 1);
    return;
  }
  StackBuffer work(m, kMaxText);
  call_address<Cdecl, Ptr>(m, kStringCopyBounded, Ptr(work), text, i32(kMaxText));
  // Only 7-bit characters travel.
  for (u32 i = 0; i < length; ++i)
    if (m.u8(work + i) >= 0x80) m.set_u8(work + i, '.');
  call(m, bitbuf_put_bytes, msg, work, i32(length + 1));
}

GUEST_CDECL(0x439720, bitbuf_get_u8, i32, (Ptr msg)) {
  if (!bytes_left(m, msg, 1)) return -1;
  return call(m, bitbuf_get_bits, msg, 8) & 0xff;
}

GUEST_CDECL(0x439750, bitbuf_get_i16, i32, (Ptr msg)) {
  if (!bytes_left(m, msg, 2)) return -1;
  return i16(call(m, bitbuf_get_bits, msg, 16));
}

GUEST_CDECL(0x439780, bitbuf_get_i32, i32, (Ptr msg)) {
  if (!bytes_left(m, msg, 4)) return -1;
  return call(m, bitbuf_get_bits, msg, 32);
}

GUEST_CDECL(0x4397b0, bitbuf_get_float, double, (Ptr msg)) {
  if (!bytes_left(m, msg, 4)) return kFloatPastEnd(m);
  return bits_f32(u32(call(m, bitbuf_get_bits, msg, 32)));
}

GUEST_CDECL(0x4397e0, bitbuf_get_text, Ptr, (Ptr msg)) {
  call(m, bitbuf_end_bit_reading, msg);
  return read_text(m, kReadTextBuffer, 0, [&] { return call(m, bitbuf_get_u8, msg); });
}

GUEST_CDECL(0x439840, bitbuf_get_text_line, Ptr, (Ptr msg)) {
  call(m, bitbuf_end_bit_reading, msg);
  return read_text(m, kReadLineBuffer, '\n', [&] { return call(m, bitbuf_get_u8, msg); });
}

GUEST_CDECL(0x4398a0, bitbuf_get_bytes, void, (Ptr msg, Ptr destination, i32 count)) {
  call(m, bitbuf_end_bit_reading, msg);
  for (i32 i = 0; i < count; ++i) m.set_u8(destination + u32(i), u8(call(m, bitbuf_get_u8, msg)));
}

GUEST_CDECL(0x4398e0, bitbuf_put_delta, void, (Ptr msg, i32 old_value, i32 new_value, i32 bits)) {
  if (old_value == new_value) {
    call(m, bitbuf_put_bits, msg, 0, 1);
    return;
  }
  call(m, bitbuf_put_bits, msg, 1, 1);
  call(m, bitbuf_put_bits, msg, new_value, bits);
}

GUEST_CDECL(0x439930, bitbuf_get_delta, i32, (Ptr msg, i32 old_value, i32 bits)) {
  if (call(m, bitbuf_get_bits, msg, 1) == 0) return old_value;
  return call(m, bitbuf_get_bits, msg, bits);
}

}  // namespace engine
