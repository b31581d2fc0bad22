// Message buffers over scratch memory, with the engine constants the
// writers and readers read planted at their addresses.
#pragma once

#include <string>

#include "../common/core_fixture.h"
#include "engine/messages/message_buffer.h"

namespace engine::testing {

class MessageFixture : public CoreFixture {
 protected:
  static constexpr float kFloatPastEnd = -1.0f;

  MessageFixture() {
    plant_text(0x500a98, "");
    plant_f32(0x4d5700, kFloatPastEnd);
  }

  // A fresh buffer of `capacity` bytes; the array is filled with a pattern
  // so that bytes the writer skips or never clears show.
  Ptr buffer(i32 capacity, bool may_overflow = false) {
    const Ptr data = scratch(u32(capacity) + 16);
    for (i32 i = 0; i < capacity + 16; ++i) m.set_u8(data + u32(i), 0xee);
    const Ptr msg = scratch(MessageBuffer::size);
    invoke(bitbuf_init, msg, data, capacity);
    set(m, msg, MessageBuffer::may_overflow, may_overflow ? 1 : 0);
    return msg;
  }
  // A buffer over `bytes`, ready to be read.
  Ptr reading(const std::string& bytes) {
    const Ptr msg = buffer(i32(bytes.size()) + 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) m.set_u8(data(msg) + u32(i), u8(bytes[i]));
    set(m, msg, MessageBuffer::size_written, i32(bytes.size()));
    invoke(bitbuf_begin_reading, msg);
    return msg;
  }

  Ptr data(Ptr msg) const { return get(m, msg, MessageBuffer::data); }
  i32 size(Ptr msg) const { return get(m, msg, MessageBuffer::size_written); }
  i32 read_pos(Ptr msg) const { return get(m, msg, MessageBuffer::read_pos); }
  i32 bit_pos(Ptr msg) const { return get(m, msg, MessageBuffer::bit_pos); }
  i32 overflowed(Ptr msg) const { return get(m, msg, MessageBuffer::has_overflowed); }
  u8 byte(Ptr msg, u32 i) const { return m.u8(data(msg) + i); }
  // Bits written so far, as a reader of the same message counts them.
  i32 bits_written(Ptr msg) const { return bit_pos(msg) == 0 ? size(msg) * 8 : (size(msg) - 1) * 8 + bit_pos(msg); }
  i32 bits_read(Ptr msg) const { return read_bit_position(m, msg); }

  // The same bytes, to be read from the start.
  void rewind(Ptr msg) { invoke(bitbuf_begin_reading, msg); }
};

}  // namespace engine::testing
