// Snapshots: each client's frame of the entities it can see, written as a
// delta against the newest frame it acknowledged, and the transmission of
// the message at the rate the client accepts.
#include "engine/collision/collision.h"
#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/messages/message_buffer.h"
#include "engine/network/network.h"
#include "engine/server/internal.h"

namespace engine {

using namespace server_detail;

namespace {

constexpr Address kTextFixedNumber = 0x4eda28;
constexpr Address kTextSecondSkyEntity = 0x4ed9f0;
constexpr Address kTextDuplicateEntity = 0x4ed9c8;
constexpr Address kTextDeltaTooOld = 0x4ed99c;
constexpr Address kTextEntitiesTooOld = 0x4ed96c;
constexpr Address kTextOverflowed = 0x4ed94c;
constexpr Address kMaxRateName = 0x4ed938;
constexpr Address kMaxRateLowest = 0x4ed944;

constexpr u32 kListSize = 4 + 4 * kSnapshotEntityMax;
constexpr u32 kAreaBitsSize = 32;
constexpr u32 kLoopSoundEverywhere = 0x461c4000;  // 10000.0
constexpr i32 kDeltaWindow = 29;
constexpr i32 kLargestCounted = 1500;
constexpr i32 kPacketOverhead = 48;
constexpr i32 kEndOfEntities = 1023;
constexpr i32 kPastTheList = 9999;

// Server flags of a game entity.
constexpr i32 kServerFlagHidden = 0x1;
constexpr i32 kServerFlagAlways = 0x4;
constexpr i32 kServerFlagPortal = 0x8;
constexpr i32 kServerFlagNoModelNeeded = 0x10;
constexpr i32 kServerFlagAlwaysToo = 0x4000;
constexpr i32 kServerFlagSeen = 0x8000;
constexpr u8 kServerFlagNoMessages = 0x2;
// Network state flags.
constexpr i32 kStateHidesAttached = 0x80;
constexpr i32 kStateSky = 0x2000;
constexpr i32 kStateSkyPass = 0x4000;
constexpr i32 kStatePortalPass = 0x400000;
constexpr i32 kStateSeenAgain = 0x800000;

i32 serial(const Machine& m) { return get(m, kServerLevel, ServerLevel::snapshot_serial); }

Ptr ring_slot(const Machine& m, i32 absolute) {
  const i32 size = get(m, kServerStatic, ServerStatic::snapshot_ring_size);
  return get(m, kServerStatic, ServerStatic::snapshot_ring) + kEntityNetStateSize * u32(absolute % size);
}

bool row_has(const Machine& m, Ptr row, i32 cluster) {
  if (row == 0) return true;
  if (cluster < 0) return false;
  return (m.u8(row + u32(cluster >> 3)) & (1u << (cluster & 7))) != 0;
}

void mark_seen_again(Machine& m, Ptr e) {
  set(m, e, GameEntity::state_flags, (get(m, e, GameEntity::state_flags) & ~0xC00000) | kStateSeenAgain);
}

// Whether one of the record's clusters is in the row, or the range of
// clusters its box covered past the sixteen kept.
bool clusters_visible(const Machine& m, Ptr t, Ptr row) {
  const i32 count = get(m, t, ServerEntity::cluster_count);
  i32 last_tried = 0;
  for (i32 j = 0; j < count; ++j) {
    last_tried = get(m, t, ServerEntity::clusters, u32(j));
    if (row_has(m, row, last_tried)) return true;
  }
  const i32 last = get(m, t, ServerEntity::last_cluster);
  if (last == 0) return false;
  for (i32 c = last_tried; c <= last; ++c)
    if (row_has(m, row, c)) return true;
  return false;
}

}  // namespace

GUEST_CDECL(0x447fc0, snapshot_compare_numbers, i32, (Ptr a, Ptr b)) {
  const i32 x = m.i32(a), y = m.i32(b);
  if (x == y) com_error(m, self, kErrorDrop, kTextDuplicateEntity);
  return x < y ? -1 : 1;
}

GUEST_CDECL(0x448000, snapshot_add_entity, void, (Ptr sv, Ptr e, Ptr list, Ptr portal, i32 sky_pass)) {
  if (get(m, sv, ServerEntity::snapshot_stamp) == serial(m)) {
    mark_seen_again(m, e);
    return;
  }
  set(m, sv, ServerEntity::snapshot_stamp, serial(m));
  const i32 count = m.i32(list);
  if (count == kSnapshotEntityMax) return;
  i32 flags = get(m, e, GameEntity::state_flags) & ~0xC04000;
  if (portal != 0) {
    flags |= kStatePortalPass;
  } else if (sky_pass != 0) {
    flags |= kStateSkyPass;
  }
  set(m, e, GameEntity::state_flags, flags);
  m.set_i32(list + 4 + 4 * u32(count), get(m, e, GameEntity::number));
  m.set_i32(list, count + 1);
}

GUEST_CDECL(0x448090, snapshot_add_visible_entities, void, (Ptr view, Ptr frame, Ptr list, Ptr portal, i32 sky_pass)) {
  if (m.i32(kServerState) == kLevelNone) return;
  const i32 leaf = call(m, collision_leaf_at_point, view);
  const i32 view_area = call(m, collision_leaf_area, leaf);
  const i32 view_cluster = call(m, collision_leaf_cluster, leaf);

  // The map may have more areas than the frame keeps bits for: the bits
  // are gathered in room of their own and those of the first 256 kept.
  {
    const i32 areas = get(m, kWorld, CollisionWorld::area_count);
    const u32 room = std::max<u32>(kAreaBitsSize, u32((areas + 7) >> 3));
    StackBuffer bits(m, room);
    fill_bytes(m, bits, 0, room);
    copy_bytes(m, bits, ServerSnapshotFrame::area_bits.at(frame), kAreaBitsSize);
    const i32 bytes = call(m, collision_write_area_bits, Ptr(bits), view_area);
    copy_bytes(m, ServerSnapshotFrame::area_bits.at(frame), bits, kAreaBitsSize);
    set(m, frame, ServerSnapshotFrame::area_byte_count, std::min<i32>(bytes, i32(kAreaBitsSize)));
  }
  const Ptr row = call(m, collision_cluster_visibility, view_cluster);

  Ptr sky = 0;
  const i32 count = get(m, kServerLevel, ServerLevel::game_entity_count);
  for (i32 i = 0; i < count; ++i) {
    const Ptr e = call(m, server_game_entity, i);
    if (get(m, e, GameEntity::in_use) == 0) continue;
    if (get(m, e, GameEntity::number) != i) {
      engine_print_developer(m, self, kTextFixedNumber);
      set(m, e, GameEntity::number, i);
    }
    const i32 flags = get(m, e, GameEntity::server_flags) | kServerFlagSeen;
    set(m, e, GameEntity::server_flags, flags);
    if (get(m, e, GameEntity::linked) == 0 || (flags & kServerFlagHidden) != 0) continue;

    Ptr anchor = 0;
    if (const i32 parent = get(m, e, GameEntity::parent_number); parent != kEntityNone) {
      anchor = call(m, server_game_entity, parent);
    } else if (const i32 owner = get(m, e, GameEntity::net_owner_number); owner != kEntityNone) {
      anchor = call(m, server_game_entity, owner);
    }
    if (anchor != 0) {
      if ((get(m, anchor, GameEntity::server_flags) & kServerFlagHidden) != 0) continue;
      if ((get(m, anchor, GameEntity::state_flags) & kStateHidesAttached) != 0) continue;
    }
    const Ptr sv = call(m, server_entity_for_game_entity, e);

    if ((get(m, e, GameEntity::state_flags) & kStateSky) != 0) {
      if (get(m, kServerLevel, ServerLevel::snapshot_sky_enabled) == 0 || sky_pass != 0 || portal != 0) continue;
      if (sky != 0) com_error(m, self, kErrorDrop, kTextSecondSkyEntity);
      sky = e;
      call(m, snapshot_add_entity, sv, e, list, Ptr(0), i32(0));
      continue;
    }
    if ((flags & (kServerFlagAlways | kServerFlagAlwaysToo)) != 0) {
      call(m, snapshot_add_entity, sv, e, list, portal, sky_pass);
      continue;
    }
    Ptr tested = sv;
    if (anchor != 0) {
      tested = call(m, server_entity_for_game_entity, anchor);
      if (get(m, tested, ServerEntity::snapshot_stamp) == serial(m)) {
        call(m, snapshot_add_entity, sv, e, list, portal, sky_pass);
        continue;
      }
    }
    if ((flags & kServerFlagNoModelNeeded) == 0 && get(m, e, GameEntity::model) == 0 &&
        get(m, e, GameEntity::loop_sound) == 0)
      continue;
    if (get(m, e, GameEntity::loop_sound) != 0 && get(m, e, GameEntity::loop_sound_range) == kLoopSoundEverywhere) {
      call(m, snapshot_add_entity, sv, e, list, portal, sky_pass);
      continue;
    }
    if (call(m, collision_areas_linked, view_area, get(m, tested, ServerEntity::area)) == 0 &&
        call(m, collision_areas_linked, view_area, get(m, tested, ServerEntity::area2)) == 0)
      continue;
    if (const i32 limit = get(m, kServerLevel, ServerLevel::snapshot_distance_limit); limit != 0) {
      const Ptr d = anchor != 0 ? anchor : e;
      double sum = 0;
      for (u32 k = 0; k < 3; ++k) {
        const double delta = double(get(m, d, GameEntity::centre, k)) - double(m.f32(view + 4 * k));
        sum += delta * delta;
      }
      const double radius = get(m, d, GameEntity::radius);
      if (greater_ordered(sum - radius * radius, double(limit))) continue;
    }
    if (!clusters_visible(m, tested, row)) continue;
    if (get(m, sv, ServerEntity::snapshot_stamp) == serial(m)) {
      mark_seen_again(m, e);
      continue;
    }
    call(m, snapshot_add_entity, sv, e, list, portal, sky_pass);
    if ((flags & kServerFlagPortal) != 0 && sv != portal)
      call(m, snapshot_add_visible_entities, GameEntity::portal_view.at(e), frame, list, sv, i32(0));
  }
  if (sky_pass == 0 && portal == 0 && sky != 0)
    call(m, snapshot_add_visible_entities, GameEntity::origin.at(sky), frame, list, Ptr(0), i32(1));
}

GUEST_CDECL(0x447dd0, snapshot_build_frame, void, (Ptr client)) {
  set(m, kServerLevel, ServerLevel::snapshot_serial, serial(m) + 1);
  const Ptr f = client_frame(client, get(m, client, ServerClient::outgoing_sequence));
  fill_bytes(m, ServerSnapshotFrame::area_bits.at(f), 0, kAreaBitsSize);
  StackBuffer list(m, kListSize);
  m.set_i32(list, 0);
  if (get(m, client, ServerClient::game_entity) == 0 || get(m, client, ServerClient::state) == kClientZombie) return;

  const i32 n = client_number(m, client);
  const Ptr ps = f + ServerSnapshotFrame::player_state;
  copy_bytes(m, ps, call(m, server_game_client, n), kPlayerNetStateSize);
  StackBuffer view(m, 12);
  if ((m.i32(ps + 12) & 0x100) != 0) {
    copy_bytes(m, view, ps + 988, 12);
  } else {
    copy_bytes(m, view, ps + 24, 12);
    m.set_f32(view + 8, to_f32(double(m.f32(ps + 32)) + double(m.i32(ps + 172))));
  }
  const Ptr e = call(m, server_game_entity, n);
  call(m, snapshot_add_entity, call(m, server_entity_for_game_entity, e), e, Ptr(list), Ptr(0), i32(0));
  call(m, snapshot_add_visible_entities, Ptr(view), f, Ptr(list), Ptr(0), i32(0));

  const i32 count = m.i32(list);
  call(m, crt_qsort, list + 4, u32(count), 4u, u32(0x447fc0));
  for (u32 k = 0; k < kAreaBitsSize; k += 4) {
    const Address word = ServerSnapshotFrame::area_bits.at(f) + k;
    m.set_u32(word, ~m.u32(word));
  }
  set(m, f, ServerSnapshotFrame::entity_count, 0);
  set(m, f, ServerSnapshotFrame::first_entity, get(m, kServerStatic, ServerStatic::snapshot_next_entity));
  for (i32 k = 0; k < count; ++k) {
    const i32 next = get(m, kServerStatic, ServerStatic::snapshot_next_entity);
    copy_bytes(m, ring_slot(m, next), call(m, server_game_entity, m.i32(list + 4 + 4 * u32(k))), kEntityNetStateSize);
    set(m, kServerStatic, ServerStatic::snapshot_next_entity, next + 1);
    set(m, f, ServerSnapshotFrame::entity_count, get(m, f, ServerSnapshotFrame::entity_count) + 1);
  }
}

GUEST_CDECL(0x4484d0, server_send_client_messages, void, ()) {
  for (i32 i = 0; i < max_clients(m); ++i) {
    const Ptr client = client_record(m, i);
    if (get(m, client, ServerClient::state) == kClientActive &&
        server_time(m) >= get(m, client, ServerClient::next_snapshot_time))
      call(m, server_send_client_message, client);
  }
}

GUEST_CDECL(0x447d70, server_write_pending_commands, void, (Ptr client, Ptr msg)) {
  const i32 last = get(m, client, ServerClient::reliable_sequence);
  for (i32 s = get(m, client, ServerClient::reliable_acknowledge) + 1; s <= last; ++s) {
    call(m, bitbuf_put_u8, msg, server_element::server_command);
    call(m, bitbuf_put_i32, msg, s);
    call(m, bitbuf_put_text, msg, client + ServerClient::reliable_commands + kReliableCommandSize * u32(s & 63));
  }
}

GUEST_CDECL(0x447a50, snapshot_write_frame, void, (Ptr client, Ptr msg)) {
  const i32 outgoing = get(m, client, ServerClient::outgoing_sequence);
  const i32 state = get(m, client, ServerClient::state);
  const Ptr f = client_frame(client, outgoing);
  Ptr base = 0;
  i32 delta_count = 0;
  const i32 delta = get(m, client, ServerClient::delta_message);
  if (delta > 0 && state == kClientActive) {
    delta_count = outgoing - delta;
    if (delta_count >= kDeltaWindow) {
      engine_print_developer(m, self, kTextDeltaTooOld, client + ServerClient::name);
      delta_count = 0;
    } else {
      base = client_frame(client, delta);
      const i32 oldest = get(m, kServerStatic, ServerStatic::snapshot_next_entity) -
                         get(m, kServerStatic, ServerStatic::snapshot_ring_size);
      if (get(m, base, ServerSnapshotFrame::first_entity) <= oldest) {
        engine_print_developer(m, self, kTextEntitiesTooOld, client + ServerClient::name);
        base = 0;
        delta_count = 0;
      }
    }
  }

  call(m, bitbuf_put_u8, msg, server_element::snapshot);
  call(m, bitbuf_put_i32, msg, get(m, client, ServerClient::last_client_command));
  call(m, bitbuf_put_i32, msg, server_time(m));
  const i32 residual = get(m, kServerLevel, ServerLevel::time_residual);
  call(m, bitbuf_put_u8, msg, residual < 255 ? residual : 255);
  call(m, bitbuf_put_u8, msg, delta_count);
  i32 flags = i32(get(m, kServerStatic, ServerStatic::snapshot_base_flags));
  if (get(m, client, ServerClient::rate_delayed) != 0) flags |= 1;
  if (state != kClientActive) flags |= 2;
  call(m, bitbuf_put_u8, msg, flags);
  const i32 area_bytes = get(m, f, ServerSnapshotFrame::area_byte_count);
  call(m, bitbuf_put_u8, msg, area_bytes);
  call(m, bitbuf_put_bytes, msg, ServerSnapshotFrame::area_bits.at(f), area_bytes);
  call(m, delta_encode_player, msg, base != 0 ? base + ServerSnapshotFrame::player_state : Ptr(0),
       f + ServerSnapshotFrame::player_state);
  call(m, snapshot_write_entity_deltas, base, f, msg);
  call(m, sound_events_encode, msg, client + ServerClient::sound_events, get(m, client, ServerClient::sound_event_count));

  const Ptr text = client + ServerClient::screen_text;
  if (m.u8(text) != 0) {
    if (get(m, client, ServerClient::text_positioned) != 0) {
      call(m, bitbuf_put_u8, msg, server_element::positioned_text);
      call(m, bitbuf_put_i16, msg, get(m, client, ServerClient::text_x));
      call(m, bitbuf_put_i16, msg, get(m, client, ServerClient::text_y));
      call(m, bitbuf_put_text, msg, text);
      set(m, client, ServerClient::text_positioned, 0);
    } else {
      call(m, bitbuf_put_u8, msg, server_element::screen_text);
      call(m, bitbuf_put_text, msg, text);
    }
  }
  const i32 filler = cvar_int(m, server_cvar::snapshot_filler);
  for (i32 k = 0; k < filler; ++k) call(m, bitbuf_put_u8, msg, server_element::filler);
}

GUEST_CDECL(0x447c50, snapshot_write_entity_deltas, void, (Ptr from, Ptr to, Ptr msg)) {
  const i32 old_count = from != 0 ? get(m, from, ServerSnapshotFrame::entity_count) : 0;
  const i32 new_count = get(m, to, ServerSnapshotFrame::entity_count);
  i32 old_index = 0, new_index = 0;
  while (new_index < new_count || old_index < old_count) {
    Ptr new_state = 0, old_state = 0;
    i32 new_number = kPastTheList, old_number = kPastTheList;
    if (new_index < new_count) {
      new_state = ring_slot(m, get(m, to, ServerSnapshotFrame::first_entity) + new_index);
      new_number = m.i32(new_state);
    }
    if (old_index < old_count) {
      old_state = ring_slot(m, get(m, from, ServerSnapshotFrame::first_entity) + old_index);
      old_number = m.i32(old_state);
    }
    if (new_number == old_number) {
      call(m, delta_encode_entity, msg, old_state, new_state, 0);
      ++old_index;
      ++new_index;
    } else if (new_number < old_number) {
      call(m, delta_encode_entity, msg, server_entity(new_number) + ServerEntity::baseline, new_state, 1);
      ++new_index;
    } else {
      call(m, delta_encode_entity, msg, old_state, Ptr(0), 1);
      ++old_index;
    }
  }
  call(m, bitbuf_put_bits, msg, kEndOfEntities, 10);
}

GUEST_CDECL(0x4479a0, server_send_client_message, void, (Ptr client)) {
  call(m, snapshot_build_frame, client);
  const Ptr entity = get(m, client, ServerClient::game_entity);
  if (entity != 0 && (m.u8(GameEntity::server_flags.at(entity)) & kServerFlagNoMessages) != 0) return;
  StackBuffer data(m, kMessageDataSize);
  StackBuffer msg(m, MessageBuffer::size);
  call(m, bitbuf_init, Ptr(msg), Ptr(data), i32(kMessageDataSize));
  set(m, msg, MessageBuffer::may_overflow, 1);
  call(m, server_write_pending_commands, client, Ptr(msg));
  call(m, snapshot_write_frame, client, Ptr(msg));
  call(m, server_clear_sound_events, client);
  m.set_u8(client + ServerClient::screen_text, 0);
  if (get(m, msg, MessageBuffer::has_overflowed) != 0) {
    engine_print(m, self, kTextOverflowed, client + ServerClient::name);
    set(m, msg, MessageBuffer::size_written, 0);
    set(m, msg, MessageBuffer::has_overflowed, 0);
    set(m, msg, MessageBuffer::bit_pos, 0);
  }
  call(m, server_send_message_to_client, client, Ptr(msg));
}

GUEST_CDECL(0x447810, server_send_message_to_client, void, (Ptr client, Ptr msg)) {
  const i32 size = get(m, msg, MessageBuffer::size_written);
  const Ptr f = client_frame(client, get(m, client, ServerClient::outgoing_sequence));
  set(m, f, ServerSnapshotFrame::message_size, size);
  set(m, f, ServerSnapshotFrame::sent_time, server_time(m));
  set(m, f, ServerSnapshotFrame::acknowledged_time, -1);
  call(m, channel_send, client + ServerClient::channel, size, get(m, msg, MessageBuffer::data));
  const i32 state = get(m, client, ServerClient::state);
  if (get(m, client, ServerClient::remote_type) == kAddressLoopback) {
    // A frame rate below 1 is repaired by the next server frame; until then
    // one frame a second.
    const i32 rate = std::max(1, cvar_int(m, server_cvar::frame_rate));
    if (state == kClientActive) set(m, client, ServerClient::next_snapshot_time, server_time(m) + 1000 / rate);
    return;
  }
  i32 wait = call(m, server_rate_msec, client, size);
  if (wait < get(m, client, ServerClient::snapshot_interval)) {
    wait = get(m, client, ServerClient::snapshot_interval);
    set(m, client, ServerClient::rate_delayed, 0);
  } else {
    set(m, client, ServerClient::rate_delayed, 1);
  }
  i32 next = server_time(m) + wait;
  if (state != kClientActive && next < server_time(m) + 1000) next = server_time(m) + 1000;
  set(m, client, ServerClient::next_snapshot_time, next);
}

GUEST_CDECL(0x447930, server_rate_msec, i32, (Ptr client, i32 size)) {
  if (size > kLargestCounted) size = kLargestCounted;
  i32 rate = get(m, client, ServerClient::rate);
  if (cvar_int(m, server_cvar::max_rate) != 0) {
    if (cvar_int(m, server_cvar::max_rate) < 1000) cvar_store_text(m, self, kMaxRateName, kMaxRateLowest);
    if (cvar_int(m, server_cvar::max_rate) < rate) rate = cvar_int(m, server_cvar::max_rate);
  }
  // A client without a rate yet counts as the slowest.
  if (rate < 1) rate = 1;
  return (size + kPacketOverhead) * 1000 / rate;
}

}  // namespace engine
