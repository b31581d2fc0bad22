// Services of the engine function table: commands to clients, inline models,
// visibility between points, area portals and sound events.
#include "engine/collision/collision.h"
#include "engine/common/engine_routines.h"
#include "engine/crt/crt.h"
#include "engine/server/internal.h"
#include "shared/crt/format.h"

namespace engine {

using namespace server_detail;

namespace {

constexpr Address kTextNullSubmodelName = 0x4ed298;
constexpr Address kTextNotInlineModel = 0x4ed26c;
constexpr u32 kCommandTextSize = 1024;

// Cluster c's bit in a visibility row; a point in no cluster sees nothing.
bool row_sees(const Machine& m, Ptr row, i32 cluster) {
  if (cluster < 0) return false;
  return (m.u8(row + u32(cluster >> 3)) & (1u << (cluster & 7))) != 0;
}

struct PointPair {
  i32 area1, area2;
  bool visible;
};

PointPair clusters_see(Machine& m, Address caller, Ptr p1, Ptr p2) {
  const i32 l1 = routines::call_direct(m, caller, collision_leaf_at_point, p1);
  const i32 c1 = routines::call_direct(m, caller, collision_leaf_cluster, l1);
  const i32 a1 = routines::call_direct(m, caller, collision_leaf_area, l1);
  const Ptr row = routines::call_direct(m, caller, collision_cluster_visibility, c1);
  const i32 l2 = routines::call_direct(m, caller, collision_leaf_at_point, p2);
  const i32 c2 = routines::call_direct(m, caller, collision_leaf_cluster, l2);
  const i32 a2 = routines::call_direct(m, caller, collision_leaf_area, l2);
  return {a1, a2, row == 0 || row_sees(m, row, c2)};
}

}  // namespace

GUEST_CDECL(0x444480, server_command_to_client, void, (i32 n, Ptr format, VarArgs args)) {
  StackBuffer text(m, kCommandTextSize);
  // Longer texts are cut to the buffer.
  if (crt::format_into_bounded(m, text, kCommandTextSize - 1, format, args) < 0)
    m.set_u8(text + kCommandTextSize - 1, 0);
  if (n == -1) {
    call(m, server_send_server_command, Ptr(0), kTextStringFormat, Ptr(text));
    return;
  }
  if (n < 0 || n >= max_clients(m)) return;
  call(m, server_send_server_command, client_record(m, n), kTextStringFormat, Ptr(text));
}

GUEST_CDECL(0x444510, server_assign_submodel, void, (Ptr entity, Ptr name)) {
  if (name == 0) com_error(m, self, kErrorDrop, kTextNullSubmodelName);
  if (m.u8(name) != '*') com_error(m, self, kErrorDrop, kTextNotInlineModel, name);
  const i32 n = call(m, crt_atoi, name + 1);
  set(m, entity, GameEntity::model, n);
  const i32 handle = call(m, collision_submodel, n);
  StackBuffer bounds(m, 24);
  call(m, collision_submodel_bounds, handle, Ptr(bounds), bounds + 12);
  copy_bytes(m, GameEntity::mins.at(entity), bounds, 12);
  copy_bytes(m, GameEntity::maxs.at(entity), bounds + 12, 12);
  set(m, entity, GameEntity::is_brush_model, 1);
  if (get(m, entity, GameEntity::contents) == 0) set(m, entity, GameEntity::contents, -1);
  call(m, world_insert_entity, entity);
}

GUEST_CDECL(0x4445e0, world_points_visible, i32, (Ptr p1, Ptr p2)) {
  const PointPair pair = clusters_see(m, self, p1, p2);
  if (!pair.visible) return 0;
  return call(m, collision_areas_linked, pair.area1, pair.area2) != 0 ? 1 : 0;
}

GUEST_CDECL(0x444660, world_points_visible_ignoring_portals, i32, (Ptr p1, Ptr p2)) {
  return clusters_see(m, self, p1, p2).visible ? 1 : 0;
}

GUEST_CDECL(0x4446d0, world_set_portal_open, void, (Ptr entity, i32 open)) {
  const Ptr sv = call(m, server_entity_for_game_entity, entity);
  if (get(m, sv, ServerEntity::area2) == -1) return;
  call(m, collision_adjust_area_portal, get(m, sv, ServerEntity::area), get(m, sv, ServerEntity::area2), open);
}

GUEST_CDECL(0x448520, server_queue_sound, void, (Ptr origin, i32 entity, i32 channel, Ptr name, float p1, float p2)) {
  for (i32 i = 0; i < max_clients(m); ++i) {
    const Ptr client = client_record(m, i);
    const i32 count = get(m, client, ServerClient::sound_event_count);
    if (get(m, client, ServerClient::state) != kClientActive || count > kSoundEventCount - 1) continue;
    const Ptr e = client + ServerClient::sound_events + SoundEvent::size * u32(count);
    set(m, e, SoundEvent::stop, 0);
    set(m, e, SoundEvent::entity_number, entity);
    if (origin != 0) {
      copy_bytes(m, SoundEvent::origin.at(e), origin, 12);
    } else {
      fill_bytes(m, SoundEvent::origin.at(e), 0, 12);
    }
    set(m, e, SoundEvent::channel, channel);
    set(m, e, SoundEvent::sound_index, u16(call(m, config_sound_index, name)));
    set(m, e, SoundEvent::second_parameter, p2);
    set(m, e, SoundEvent::first_parameter, p1);
    set(m, client, ServerClient::sound_event_count, count + 1);
  }
}

GUEST_CDECL(0x4485f0, server_queue_stop_sound, void, (i32 entity, i32 channel)) {
  for (i32 i = 0; i < max_clients(m); ++i) {
    const Ptr client = client_record(m, i);
    const i32 count = get(m, client, ServerClient::sound_event_count);
    if (get(m, client, ServerClient::state) != kClientActive || count > kSoundEventCount - 1) continue;
    const Ptr e = client + ServerClient::sound_events + SoundEvent::size * u32(count);
    set(m, e, SoundEvent::stop, 1);
    set(m, e, SoundEvent::entity_number, entity);
    set(m, e, SoundEvent::channel, channel);
    set(m, client, ServerClient::sound_event_count, count + 1);
  }
}

GUEST_CDECL(0x4485e0, server_clear_sound_events, void, (Ptr client)) {
  set(m, client, ServerClient::sound_event_count, 0);
}

}  // namespace engine
