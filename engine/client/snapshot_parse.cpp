// Snapshot parsing: the header, the delta frame and its checks, the player
// state, the entity list merged with the delta frame's entities into the
// shared parse-entity ring, sound events, the ping, and the stores.
#include <algorithm>

#include "engine/client/internal.h"
#include "engine/messages/message_buffer.h"

namespace engine {

using namespace client_detail;

namespace {

using R = ClientSnapshotRecord;

constexpr Address kTextDeltaFrameInvalid = 0x4e354c;
constexpr Address kTextDeltaFrameReused = 0x4e3534;
constexpr Address kTextDeltaEntitiesTooOld = 0x4e3510;
constexpr Address kLabelAreas = 0x4e3504;
constexpr Address kLabelPlayerState = 0x4e34f4;
constexpr Address kTextSnapshotTrace = 0x4e34d0;   // (message, delta message, ping)
constexpr Address kTextEntityListPastEnd = 0x4e34a8;
constexpr Address kTextTraceUnchanged = 0x4e3490;  // (position, number)
constexpr Address kTextTraceDelta = 0x4e347c;      // (position, number)
constexpr Address kTextTraceBaseline = 0x4e3468;   // (position, number)

constexpr i32 kNoOldEntity = 99999;
constexpr i32 kDeltaEntityLimit = 1920;  // newer parse entities a delta frame may have
constexpr i32 kNoPing = 999;
constexpr u32 kAreaBytes = 32;

bool detailed_trace(const Machine& m) { return cvar_int_of(m, client_cvar::show_messages) == 3; }

}  // namespace

GUEST_CDECL(0x4234e0, client_delta_entity, void, (Ptr msg, Ptr s, i32 number, Ptr from, i32 unchanged)) {
  const i32 index = m.i32(kClientParseEntityCount);
  const Ptr target = parse_entity(index);
  if (unchanged != 0) {
    copy_bytes(m, target, from, kEntityStateSize);
  } else {
    call(m, delta_decode_entity, msg, from, target, number);
  }
  if (m.i32(target) == kNoEntity) return;  // removed: the slot is taken by the next state
  m.set_i32(kClientParseEntityCount, index + 1);
  set(m, s, R::entity_count, get(m, s, R::entity_count) + 1);
}

GUEST_CDECL(0x423560, client_parse_packet_entities, void, (Ptr msg, Ptr o, Ptr s)) {
  set(m, s, R::first_entity, m.i32(kClientParseEntityCount));
  set(m, s, R::entity_count, 0);

  // The cursor over the delta frame's entities.
  i32 k = 0, old_number = kNoOldEntity;
  Ptr old_state = 0;
  const auto load = [&] {
    if (o == 0 || k >= get(m, o, R::entity_count)) {
      old_number = kNoOldEntity;
      return;
    }
    old_state = parse_entity(get(m, o, R::first_entity) + k);
    old_number = m.i32(old_state);
  };
  const auto advance = [&] {
    ++k;
    load();
  };
  load();

  const auto trace = [&](Address format, i32 number) {
    if (detailed_trace(m)) engine_print(m, self, format, get(m, msg, MessageBuffer::read_pos), number);
  };
  for (;;) {
    const i32 new_number = call(m, bitbuf_get_bits, msg, 10);
    if (new_number == kNoEntity) break;
    if (get(m, msg, MessageBuffer::read_pos) > get(m, msg, MessageBuffer::size_written))
      com_error(m, self, kErrorDrop, kTextEntityListPastEnd);
    while (old_number < new_number) {
      trace(kTextTraceUnchanged, old_number);
      call(m, client_delta_entity, msg, s, old_number, old_state, 1);
      advance();
    }
    if (old_number == new_number) {
      trace(kTextTraceDelta, new_number);
      call(m, client_delta_entity, msg, s, new_number, old_state, 0);
      advance();
    } else {
      trace(kTextTraceBaseline, new_number);
      call(m, client_delta_entity, msg, s, new_number, kClientEntityBaselines + kEntityStateSize * u32(new_number), 0);
    }
  }
  while (old_number != kNoOldEntity) {
    trace(kTextTraceUnchanged, old_number);
    call(m, client_delta_entity, msg, s, old_number, old_state, 1);
    advance();
  }
}

GUEST_CDECL(0x423820, client_parse_snapshot, void, (Ptr msg)) {
  m.set_i32(kClientReliableAcknowledge, call(m, bitbuf_get_i32, msg));

  const StackBuffer record(m, R::size);
  const Ptr s = record;
  for (u32 i = 0; i < R::size; i += 4) m.set_u32(s + i, 0);
  set(m, s, R::server_command_sequence, m.i32(kClientServerCommandSequence));
  set(m, s, R::server_time, call(m, bitbuf_get_i32, msg));
  set(m, s, R::server_time_residue, call(m, bitbuf_get_u8, msg));
  const i32 number = m.i32(kClientServerMessageSequence);
  set(m, s, R::message_number, number);
  const i32 distance = call(m, bitbuf_get_u8, msg);
  set(m, s, R::delta_message_number, distance == 0 ? -1 : i32(u32(number) - u32(distance)));
  set(m, s, R::flags, call(m, bitbuf_get_u8, msg));

  // The delta frame. A snapshot that can't be used is still read to its
  // end, so that the rest of the message stays in step.
  const i32 delta_number = get(m, s, R::delta_message_number);
  Ptr o = 0;
  if (delta_number <= 0) {
    set(m, s, R::valid, 1);
    m.set_i32(kDemoWaiting, 0);
  } else {
    o = snapshot_slot(delta_number);
    if (get(m, o, R::valid) == 0) {
      engine_print(m, self, kTextDeltaFrameInvalid);
    } else if (get(m, o, R::message_number) != delta_number) {
      engine_print(m, self, kTextDeltaFrameReused);
    } else if (i32(u32(m.i32(kClientParseEntityCount)) - u32(get(m, o, R::first_entity))) > kDeltaEntityLimit) {
      engine_print(m, self, kTextDeltaEntitiesTooOld);
    } else {
      set(m, s, R::valid, 1);
    }
  }

  // Areas: the record keeps 32 bytes; a longer run is read past.
  // (The byte read ends bit reading even when it reads nothing.)
  const i32 areas = call(m, bitbuf_get_u8, msg);
  const i32 kept = std::min(areas, i32(kAreaBytes));
  call(m, bitbuf_get_bytes, msg, R::area_visibility.at(s), kept);
  if (areas > kept) {
    const StackBuffer rest(m, 256);
    call(m, bitbuf_get_bytes, msg, Ptr(rest), areas - kept);
  }
  call(m, client_trace_message, msg, kLabelAreas);

  call(m, delta_decode_player, msg, o != 0 ? R::player_state.at(o) : Ptr(0), R::player_state.at(s));
  call(m, client_trace_message, msg, kLabelPlayerState);

  call(m, client_parse_packet_entities, msg, o, s);
  call(m, sound_events_decode, msg, R::sound_events.at(s), R::sound_event_count.at(s));

  if (get(m, s, R::valid) == 0) return;

  // The snapshots that were skipped are no longer valid. Only the ring's
  // entries matter, so a long run wraps onto the same 32.
  const i32 previous = get(m, kClientSnapshot, R::message_number);
  i32 start = i32(u32(previous) + 1);
  if (i32(u32(number) - u32(start)) >= 32) start = i32(u32(number) - 31);
  const i64 skipped = std::min<i64>(i64(number) - i64(start), kSnapshotRing);
  for (i64 i = 0; i < skipped; ++i) set(m, snapshot_slot(i32(u32(start) + u32(i))), R::valid, 0);

  copy_bytes(m, kClientSnapshot, s, R::size);

  set(m, kClientSnapshot, R::ping, kNoPing);
  const i32 command_time = m.i32(R::player_state.at(kClientSnapshot));
  const i32 outgoing = m.i32(kClientChannelOutgoing);
  for (u32 i = 0; i < 32; ++i) {
    const Ptr packet = out_packet(i32(u32(outgoing) - 1 - i));
    if (command_time == get(m, packet, OutPacketRecord::server_time)) {
      set(m, kClientSnapshot, R::ping, i32(u32(m.i32(kClientTime)) - u32(get(m, packet, OutPacketRecord::client_time))));
      break;
    }
  }

  copy_bytes(m, snapshot_slot(number), kClientSnapshot, R::size);
  if (detailed_trace(m))
    engine_print(m, self, kTextSnapshotTrace, number, get(m, kClientSnapshot, R::delta_message_number),
                 get(m, kClientSnapshot, R::ping));
  m.set_i32(kClientNewSnapshots, 1);
}

}  // namespace engine
