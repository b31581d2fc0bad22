// Message buffers: messages written and read bit by bit, least significant
// bit first; texts and byte blocks start on a byte boundary.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

struct MessageBuffer : Record<28> {
  static constexpr Field<i32, 0> may_overflow{};
  static constexpr Field<i32, 4> has_overflowed{};
  static constexpr Field<u32, 8> data{};
  static constexpr Field<i32, 12> capacity{};
  static constexpr Field<i32, 16> size_written{};  // bytes written, a partly filled last byte included
  static constexpr Field<i32, 20> read_pos{};  // bytes consumed, a partly consumed byte included
  static constexpr Field<i32, 24> bit_pos{};   // bits used of the current partial byte
};

// Where the text readers leave their result.
inline constexpr Address kReadTextBuffer = 0x6635c8;
inline constexpr Address kReadLineBuffer = 0x6631c8;
inline constexpr u32 kReadTextSize = 1024;

// The reader's position in bits, as the decoders' traces count it.
inline i32 read_bit_position(const Machine& m, Ptr msg) {
  const i32 read_pos = get(m, msg, MessageBuffer::read_pos), bit_pos = get(m, msg, MessageBuffer::bit_pos);
  return bit_pos == 0 ? read_pos * 8 : (read_pos - 1) * 8 + bit_pos;
}

GUEST_DECLARE(0x439310, bitbuf_init, Cdecl, void, (Ptr, Ptr, i32));
GUEST_DECLARE(0x439330, bitbuf_clear, Cdecl, void, (Ptr));
GUEST_DECLARE(0x439340, bitbuf_begin_reading, Cdecl, void, (Ptr));
GUEST_DECLARE(0x439350, bitbuf_end_bit_reading, Cdecl, void, (Ptr));
GUEST_DECLARE(0x439370, bitbuf_reserve, Cdecl, Ptr, (Ptr, i32));
GUEST_DECLARE(0x4393f0, bitbuf_put_bytes, Cdecl, void, (Ptr, Ptr, i32));
GUEST_DECLARE(0x439420, bitbuf_put_bits, Cdecl, void, (Ptr, i32, i32));
GUEST_DECLARE(0x439520, bitbuf_get_bits, Cdecl, i32, (Ptr, i32));
GUEST_DECLARE(0x4395e0, bitbuf_put_u8, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x439600, bitbuf_put_i16, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x439620, bitbuf_put_i32, Cdecl, void, (Ptr, i32));
GUEST_DECLARE(0x439640, bitbuf_put_float, Cdecl, void, (Ptr, u32));  // the float's bits
GUEST_DECLARE(0x439660, bitbuf_put_text, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x439720, bitbuf_get_u8, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x439750, bitbuf_get_i16, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x439780, bitbuf_get_i32, Cdecl, i32, (Ptr));
GUEST_DECLARE(0x4397b0, bitbuf_get_float, Cdecl, double, (Ptr));
GUEST_DECLARE(0x4397e0, bitbuf_get_text, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x439840, bitbuf_get_text_line, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x4398a0, bitbuf_get_bytes, Cdecl, void, (Ptr, Ptr, i32));
GUEST_DECLARE(0x4398e0, bitbuf_put_delta, Cdecl, void, (Ptr, i32, i32, i32));
GUEST_DECLARE(0x439930, bitbuf_get_delta, Cdecl, i32, (Ptr, i32, i32));

}  // namespace engine
