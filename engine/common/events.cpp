// System events: taken from the platform or played back from a journal,
// recorded into it, held back in a small ring while only the clock is
// wanted, and handed to the client, the command buffer or the server.
#include "engine/common/core.h"
#include "engine/common/core_neighbours.h"
#include "engine/common/core_services.h"
#include "engine/memory/tagged_memory.h"
#include "engine/messages/message_buffer.h"
#include "engine/utilities/numbers.h"

namespace engine {

namespace {

namespace n = neighbours;
using E = SystemEvent;

const Literal kRecording{"Journal: recording events.\n"};
const Literal kPlayingBack{"Journal: playing events back.\n"};
const Literal kJournalFailed{"The journal files could not be opened; the journal is off.\n"};
const Literal kJournalReadFailed{"The journal could not be read further."};
const Literal kJournalWriteFailed{"The journal could not be written."};
const Literal kDeferredOverflow{"Too many events were held back; the oldest were dropped.\n"};
const Literal kBadEvent{"An event of an unknown type arrived (time %i)."};
const Literal kOversizePacket{"A packet too large for the packet buffer was dropped.\n"};
const Literal kPacketTime{"Server packet handled in %i ms.\n"};
const Literal kLineEnd{"\n"};

constexpr Address kJournalName = 0x4e43e4;
constexpr u32 kAddressBytes = 20;

i32 journal_mode(const Machine& m) { return core_cvar_integer(m, kCvarJournal); }

Address deferred_slot(u32 count) { return kDeferredEvents + E::size * (count % kDeferredSlots); }

void copy_event(Machine& m, Ptr to, Ptr from) {
  for (u32 i = 0; i < E::size; i += 4) m.set_u32(to + i, m.u32(from + i));
}

}  // namespace

GUEST_CDECL(0x42da40, engine_init_journal, void, ()) {
  call(m, engine_apply_startup_sets, Ptr{kJournalName});
  m.set_u32(kCvarJournal, call(m, cvar_declare, Ptr{kJournalName}, Ptr{kTextZero}, kCvarStartupOnly));
  const i32 mode = journal_mode(m);
  if (mode == 0) return;
  if (mode == 1) {
    engine_print(m, self, kRecording.address());
    m.set_i32(kEngineJournalFile, call_address<Cdecl, i32>(m, kVfsCreateFile, Ptr{kJournalFileName}));
    m.set_i32(kEngineJournalDataFile, call_address<Cdecl, i32>(m, kVfsCreateFile, Ptr{kJournalDataFileName}));
  } else if (mode == 2) {
    engine_print(m, self, kPlayingBack.address());
    call_address<Cdecl, i32>(m, kVfsOpenFile, Ptr{kJournalFileName}, Ptr{kEngineJournalFile}, 1, 0);
    call_address<Cdecl, i32>(m, kVfsOpenFile, Ptr{kJournalDataFileName}, Ptr{kEngineJournalDataFile}, 1, 0);
  }
  if (m.i32(kEngineJournalFile) != 0 && m.i32(kEngineJournalDataFile) != 0) return;
  call(m, cvar_store_text, Ptr{kJournalName}, Ptr{kTextZero});
  // The one that did open is closed rather than left behind.
  for (const Address file : {kEngineJournalFile, kEngineJournalDataFile}) {
    if (m.i32(file) != 0) call_address<Cdecl, void>(m, kVfsCloseHandle, m.i32(file));
    m.set_i32(file, 0);
  }
  engine_print(m, self, kJournalFailed.address());
}

GUEST_CDECL(0x42db20, engine_next_event, Sret, (Sret out)) {
  const i32 journal = m.i32(kEngineJournalFile);
  if (journal_mode(m) == 2) {
    if (call_address<Cdecl, i32>(m, kVfsReadBytes, Ptr(out), i32(E::size), journal) != i32(E::size))
      com_error(m, self, kErrorFatal, kJournalReadFailed.address());
    const i32 length = get(m, out, E::data_length);
    if (length < 0) com_error(m, self, kErrorFatal, kJournalReadFailed.address());
    if (length != 0) {
      const Ptr data = call(m, tagmem_alloc_zeroed, length);
      set(m, out, E::data, data);
      if (call_address<Cdecl, i32>(m, kVfsReadBytes, data, length, journal) != length)
        com_error(m, self, kErrorFatal, kJournalReadFailed.address());
    }
    return out;
  }
  call_address<Cdecl, Ptr>(m, n::kSysGetEvent, out);
  if (journal_mode(m) == 1) {
    if (call_address<Cdecl, i32>(m, kVfsWriteBytes, Ptr(out), i32(E::size), journal) != i32(E::size))
      com_error(m, self, kErrorFatal, kJournalWriteFailed.address());
    const i32 length = get(m, out, E::data_length);
    if (length != 0 &&
        call_address<Cdecl, i32>(m, kVfsWriteBytes, get(m, out, E::data), length, journal) != length)
      com_error(m, self, kErrorFatal, kJournalWriteFailed.address());
  }
  return out;
}

GUEST_CDECL(0x42dc40, engine_defer_event, void, (Ptr event)) {
  const u32 head = m.u32(kDeferredHead), tail = m.u32(kDeferredTail);
  if (head - tail >= kDeferredSlots) {
    if (m.i32(kDeferredOverflowed) != 1) {
      engine_print(m, self, kDeferredOverflow.address());
      m.set_i32(kDeferredOverflowed, 1);
    }
    if (const Ptr data = get(m, deferred_slot(head), E::data); data != 0) call(m, tagmem_free, data);
    m.set_u32(kDeferredTail, tail + 1);
  } else {
    m.set_i32(kDeferredOverflowed, 0);
  }
  copy_event(m, deferred_slot(head), event);
  m.set_u32(kDeferredHead, head + 1);
}

GUEST_CDECL(0x42dcc0, engine_take_event, Sret, (Sret out)) {
  const i32 head = m.i32(kDeferredHead), tail = m.i32(kDeferredTail);
  if (head > tail) {
    copy_event(m, out, deferred_slot(u32(tail)));
    m.set_i32(kDeferredTail, tail + 1);
    return out;
  }
  return call(m, engine_next_event, out);
}

GUEST_CDECL(0x42e010, engine_event_time, i32, ()) {
  const StackBuffer event(m, E::size);
  for (;;) {
    call(m, engine_next_event, Sret{event});
    if (get(m, event, E::type) == kEventNone) return get(m, event, E::time);
    call(m, engine_defer_event, Ptr(event));
  }
}

GUEST_CDECL(0x42dd20, engine_deliver_server_packet, void, (Ptr from, Ptr message)) {
  const i32 timing = core_cvar_integer(m, kCvarTiming);
  if (timing == 0) {
    call_address<Cdecl, void>(m, n::kServerPacketEvent, ByValue<20>{from}, message);
    return;
  }
  const i32 start = call_address<Cdecl, i32>(m, routines::kSysTimeMs);
  call_address<Cdecl, void>(m, n::kServerPacketEvent, ByValue<20>{from}, message);
  const i32 end = call_address<Cdecl, i32>(m, routines::kSysTimeMs);
  if (timing == 3) engine_print(m, self, kPacketTime.address(), end - start);
}

GUEST_CDECL(0x42dd90, engine_process_events, i32, ()) {
  const StackBuffer packet(m, kPacketBufferBytes), message(m, MessageBuffer::size), event(m, E::size),
      from(m, kAddressBytes);
  call(m, bitbuf_init, Ptr(message), Ptr(packet), i32(kPacketBufferBytes));
  const auto server_running = [&] { return core_cvar_integer(m, kCvarServerRunning) != 0; };

  for (;;) {
    call(m, engine_take_event, Sret{event});
    const i32 type = get(m, event, E::type), time = get(m, event, E::time);
    const i32 value = get(m, event, E::value), value2 = get(m, event, E::value2);
    const Ptr data = get(m, event, E::data);
    if (type == kEventNone) {
      // The local game's packets, by way of the loopback queues.
      while (call_address<Cdecl, i32>(m, n::kNetGetLoopPacket, 0, Ptr(from), Ptr(message)) != 0)
        call_address<Cdecl, void>(m, n::kClientPacketEvent, ByValue<20>{from}, Ptr(message));
      while (call_address<Cdecl, i32>(m, n::kNetGetLoopPacket, 1, Ptr(from), Ptr(message)) != 0)
        if (server_running()) call(m, engine_deliver_server_packet, Ptr(from), Ptr(message));
      return time;
    }
    if (u32(type) > u32(kEventPacket)) com_error(m, self, kErrorFatal, kBadEvent.address(), time);

    switch (type) {
      case kEventKey:
        call_address<Cdecl, void>(m, n::kClientKeyEvent, value, value2, time);
        break;
      case kEventChar:
        call_address<Cdecl, void>(m, n::kClientCharEvent, value);
        break;
      case kEventMouse:
        call_address<Cdecl, void>(m, n::kClientMouseEvent, value, value2, time);
        break;
      case kEventJoystickAxis:
        call_address<Cdecl, void>(m, n::kClientJoystickEvent, value, value2, time);
        break;
      case kEventConsole:
        call(m, cmdqueue_append, data);
        call(m, cmdqueue_append, kLineEnd.address());
        break;
      case kEventPacket: {
        const Ptr drop = core_cvar(m, kCvarDropPackets);
        if (drop != 0) {
          const double chance = get(m, drop, CvarRecord::value);
          if (chance > 0.0 && call(m, random_fraction, Ptr{kDropSeed}) < chance) break;
        }
        const u32 payload = u32(get(m, event, E::data_length)) - kAddressBytes;
        if (payload > u32(get(m, message, MessageBuffer::capacity))) {
          engine_print(m, self, kOversizePacket.address());
          break;
        }
        for (u32 i = 0; i < kAddressBytes; ++i) m.set_u8(from + i, m.u8(data + i));
        for (u32 i = 0; i < payload; ++i) m.set_u8(packet + i, m.u8(data + kAddressBytes + i));
        set(m, message, MessageBuffer::size_written, i32(payload));
        if (server_running())
          call(m, engine_deliver_server_packet, Ptr(from), Ptr(message));
        else
          call_address<Cdecl, void>(m, n::kClientPacketEvent, ByValue<20>{from}, Ptr(message));
        break;
      }
    }
    if (data != 0) call(m, tagmem_free, data);
  }
}

}  // namespace engine
