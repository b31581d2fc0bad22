// The client game's read services: the game state, snapshots with their
// entities ordered after what they are attached to, parse entities, user
// commands and the renderer configuration, each within its window.
#include <array>

#include "engine/client/internal.h"

namespace engine {

using namespace client_detail;

namespace {

constexpr Address kTextCommandAhead = 0x4e0ff0;
constexpr Address kTextParseEntityAhead = 0x4e1008;
constexpr Address kTextSnapshotAhead = 0x4e10fc;
constexpr Address kTextTooManyEntities = 0x4e10cc;
constexpr Address kTextUnresolvedAttachments = 0x4e1090;
constexpr Address kTextUnresolvedEntity = 0x4e102c;

constexpr i32 kMaxSnapshotEntities = 256;
constexpr i32 kUnseen = -1;
constexpr i32 kPlaced = -2;
constexpr i32 kAbsent = 1024;  // waits for an entity that can't be in the table
constexpr int kLaterPasses = 8;

}  // namespace

GUEST_CDECL(0x41c5b0, client_copy_game_state, void, (Ptr buffer)) {
  copy_bytes(m, buffer, kClientGameState, kGameStateSize);
}

GUEST_CDECL(0x41c5d0, client_copy_render_config, void, (Ptr buffer)) {
  copy_bytes(m, buffer, kClientRenderConfig, kRenderConfigSize);
}

GUEST_CDECL(0x41c6b0, client_latest_snapshot_number, void, (Ptr number, Ptr time)) {
  m.set_i32(number, get(m, kClientSnapshot, ClientSnapshotRecord::message_number));
  m.set_i32(time, get(m, kClientSnapshot, ClientSnapshotRecord::server_time));
}

GUEST_CDECL(0x41c640, client_latest_command_number, i32, ()) { return m.i32(kClientCommandNumber); }

GUEST_CDECL(0x41c5f0, client_copy_user_command, i32, (i32 n, Ptr buffer)) {
  const i32 latest = m.i32(kClientCommandNumber);
  if (n > latest) com_error(m, self, kErrorDrop, kTextCommandAhead, n, latest);
  if (i64(n) <= i64(latest) - 64) return 0;
  copy_bytes(m, buffer, kClientUserCommands + UserCommand::size * (u32(n) & 63), UserCommand::size);
  return 1;
}

GUEST_CDECL(0x41c650, client_copy_parse_entity, i32, (i32 i, Ptr buffer)) {
  const i32 count = m.i32(kClientParseEntityCount);
  if (i >= count) com_error(m, self, kErrorDrop, kTextParseEntityAhead, i, count);
  if (i64(i) <= i64(count) - 2048) return 0;
  copy_bytes(m, buffer, parse_entity(i), kEntityStateSize);
  return 1;
}

GUEST_CDECL(0x41c6d0, client_copy_snapshot, i32, (i32 n, Ptr out)) {
  using R = ClientSnapshotRecord;
  using S = Snapshot;
  const i32 newest = get(m, kClientSnapshot, R::message_number);
  if (n > newest) com_error(m, self, kErrorDrop, kTextSnapshotAhead);
  if (i32(u32(newest) - u32(n)) >= 32) return 0;
  const Ptr r = snapshot_slot(n);
  if (get(m, r, R::valid) == 0) return 0;
  if (((get(m, r, R::flags) ^ get(m, kClientSnapshot, R::flags)) & 4) != 0) return 0;
  const i32 first = get(m, r, R::first_entity);
  if (i32(u32(m.i32(kClientParseEntityCount)) - u32(first)) >= 2048) return 0;

  set(m, out, S::flags, get(m, r, R::flags));
  set(m, out, S::ping, get(m, r, R::ping));
  set(m, out, S::server_time, get(m, r, R::server_time));
  copy_bytes(m, S::area_visibility.at(out), R::area_visibility.at(r), 32);
  copy_bytes(m, S::player_state.at(out), R::player_state.at(r), 1048);
  set(m, out, S::server_command_sequence, get(m, r, R::server_command_sequence));
  set(m, out, S::sound_event_count, get(m, r, R::sound_event_count));
  copy_bytes(m, S::sound_events.at(out), R::sound_events.at(r), 32 * 36);

  i32 count = get(m, r, R::entity_count);
  if (count > kMaxSnapshotEntities) {
    engine_print_developer(m, self, kTextTooManyEntities, count, kMaxSnapshotEntities);
    count = kMaxSnapshotEntities;
  }
  set(m, out, S::entity_count, 0);

  // Marks by entity number: unseen, placed, or the number of the entity it
  // waits for. An attachment outside the table counts as absent.
  std::array<i32, 1024> marks;
  marks.fill(kUnseen);
  const auto mark_of = [&](i32 number) { return number >= 0 && number < 1024 ? marks[number] : kUnseen; };
  const auto set_mark = [&](i32 number, i32 value) {
    if (number >= 0 && number < 1024) marks[number] = value;
  };
  const auto state = [&](i32 i) { return parse_entity(i32(u32(first) + u32(i))); };
  const auto append = [&](Ptr e) {
    const i32 placed = get(m, out, S::entity_count);
    copy_bytes(m, S::entities.at(out) + kEntityStateSize * u32(placed), e, kEntityStateSize);
    set(m, out, S::entity_count, placed + 1);
  };
  // A count below zero takes no entities, as the loops below never run.
  const i32 wanted = count < 0 ? 0 : count;

  for (i32 i = 0; i < count; ++i) {
    const Ptr e = state(i);
    const i32 p = m.i32(e + kEntityAttachedTo);
    if (p == kNoEntity || mark_of(p) == kPlaced) {
      set_mark(m.i32(e), kPlaced);
      append(e);
    } else {
      set_mark(m.i32(e), p >= 0 && p < 1024 ? p : kAbsent);
    }
  }
  if (get(m, out, S::entity_count) == wanted) return 1;

  for (int pass = 0; pass < kLaterPasses; ++pass) {
    for (i32 i = 0; i < count; ++i) {
      const Ptr e = state(i);
      const i32 own = mark_of(m.i32(e));
      if (own >= 0 && mark_of(own) == kPlaced) {
        set_mark(m.i32(e), kPlaced);
        append(e);
      }
    }
    if (get(m, out, S::entity_count) == wanted) return 1;
  }

  engine_print_developer(m, self, kTextUnresolvedAttachments);
  for (i32 i = 0; i < count; ++i) {
    const Ptr e = state(i);
    const i32 number = m.i32(e);
    if (mark_of(number) < 0) continue;
    const Ptr model =
        routines::call_dispatched(m, self, client_configuration_text, m.i32(e + kEntityModelIndex) + 32);
    engine_print_developer(m, self, kTextUnresolvedEntity, number, m.i32(e + kEntityAttachedTo), model,
                           double(m.f32(e + kEntityOrigin)), double(m.f32(e + kEntityOrigin + 4)),
                           double(m.f32(e + kEntityOrigin + 8)));
    set_mark(number, kPlaced);
  }
  return 1;
}

}  // namespace engine
