// The ring of system events and the engine's way of taking them.
#include <algorithm>

#include "engine/messages/message_buffer.h"
#include "engine/platform/platform.h"
#include "engine/platform/win32.h"
#include "shared/crt/strings.h"

namespace engine {

using namespace platform;

namespace {

constexpr Address kOverflowText = 0x4f12b0;
constexpr u32 kPeekNoRemove = 0;

Ptr ring_slot(u32 counter) { return kEventRing + SystemEvent::size * (counter & (kEventRingSize - 1)); }

void copy_bytes(Machine& m, Ptr to, Ptr from, u32 n) {
  for (u32 i = 0; i < n; ++i) m.set_u8(to + i, m.u8(from + i));
}

}  // namespace

u32 platform::text_length(const Machine& m, Ptr text) { return crt::text_length(m, text); }

GUEST_CDECL(0x4589a0, sys_post_event, void, (u32 time, u32 type, i32 value, i32 value2, u32 length, Ptr data)) {
  const u32 head = m.u32(kEventHead);
  if (i32(head - m.u32(kEventTail)) > 255) {
    engine_print(m, self, kOverflowText);
    const Ptr oldest = ring_slot(head);
    if (const Ptr block = get(m, oldest, SystemEvent::data); block != 0) call_routine<void>(m, self, routines::kTagmemFree, block);
    m.set_u32(kEventTail, m.u32(kEventTail) + 1);
  }
  const Ptr slot = ring_slot(head);
  m.set_u32(kEventHead, head + 1);
  if (time == 0) time = u32(call(m, sys_time_ms));
  set(m, slot, SystemEvent::time, time);
  set(m, slot, SystemEvent::type, type);
  set(m, slot, SystemEvent::value, value);
  set(m, slot, SystemEvent::value2, value2);
  set(m, slot, SystemEvent::data_length, length);
  set(m, slot, SystemEvent::data, data);
}

GUEST_CDECL(0x458a30, sys_get_event, Sret, (Sret result)) {
  auto pending = [&] { return i32(m.u32(kEventHead)) > i32(m.u32(kEventTail)); };
  if (!pending()) {
    {
      StackBuffer msg(m, 28);
      while (win32::call(m, self, win32::PeekMessageA, Ptr(msg), 0u, 0u, 0u, kPeekNoRemove) != 0) {
        if (win32::call(m, self, win32::GetMessageA, Ptr(msg), 0u, 0u, 0u) == 0)
          call_routine<void>(m, self, kEngineQuit);
        m.set_u32(kLastMessageTime, m.u32(msg + 16));
        win32::call(m, self, win32::TranslateMessage, Ptr(msg));
        win32::call(m, self, win32::DispatchMessageA, Ptr(msg));
      }
    }

    if (const Ptr line = call(m, sys_console_get_input); line != 0) {
      const u32 length = crt::text_length(m, line) + 1;
      const Ptr block = call_routine<Ptr>(m, self, routines::kTagmemAllocZeroed, i32(length));
      copy_bytes(m, block, line, length);
      call(m, sys_post_event, 0u, kEventConsole, 0, 0, length, block);
    }

    {
      StackBuffer sender(m, 20);
      StackBuffer buffer(m, MessageBuffer::size);
      call_routine<void>(m, self, kBitbufInit, Ptr(buffer), kPacketBuffer, i32(kPacketBufferSize));
      if (call_routine<u32>(m, self, kNetReceivePacket, Ptr(sender), Ptr(buffer)) != 0) {
        // The receiver's counts stay within the packet buffer, so a bad
        // count can't carry the copy outside it.
        const i32 size = std::clamp(get(m, buffer, MessageBuffer::size_written), 0, i32(kPacketBufferSize));
        const i32 read = std::clamp(get(m, buffer, MessageBuffer::read_pos), 0, size);
        const u32 n = u32(size - read);
        const Ptr block = call_routine<Ptr>(m, self, routines::kTagmemAllocZeroed, i32(n + 20));
        copy_bytes(m, block, sender, 20);
        copy_bytes(m, block + 20, get(m, buffer, MessageBuffer::data) + u32(read), n);
        call(m, sys_post_event, 0u, kEventPacket, 0, 0, n + 20, block);
      }
    }

    if (!pending()) {
      for (u32 i = 0; i < SystemEvent::size; i += 4) m.set_u32(result + i, 0);
      set(m, result, SystemEvent::time, win32::call(m, self, win32::timeGetTime));
      return result;
    }
  }
  const u32 tail = m.u32(kEventTail);
  m.set_u32(kEventTail, tail + 1);
  copy_bytes(m, result, ring_slot(tail), SystemEvent::size);
  return result;
}

}  // namespace engine
