// Box queries, contents and sweeps against the world and every entity
// linked into the world sectors.
#include "engine/collision/collision.h"
#include "engine/server/internal.h"

namespace engine {

using namespace server_detail;

namespace {

constexpr Address kTextAreaQueryFull = 0x4edaf8;
constexpr i32 kEntityListSize = 1024;

bool turns(const Machine& m, Ptr e) {
  return get(m, e, GameEntity::is_brush_model) != 0 && get(m, e, GameEntity::solid_type) != kSolidBox;
}
Ptr sweep_angles(const Machine& m, Ptr e) { return turns(m, e) ? GameEntity::current_angles.at(e) : kZeroVector; }

}  // namespace

GUEST_CDECL(0x448ee0, world_entities_touching_box, i32, (Ptr mins, Ptr maxs, Ptr list, i32 capacity)) {
  StackBuffer query(m, AreaQuery::size);
  set(m, query, AreaQuery::mins, mins);
  set(m, query, AreaQuery::maxs, maxs);
  set(m, query, AreaQuery::list, list);
  set(m, query, AreaQuery::count, 0);
  set(m, query, AreaQuery::capacity, capacity);
  call(m, world_sector_collect_entities, kWorldSectors, Ptr(query));
  return get(m, query, AreaQuery::count);
}

GUEST_CDECL(0x448dc0, world_sector_collect_entities, void, (Ptr sector, Ptr query)) {
  const Ptr mins = get(m, query, AreaQuery::mins), maxs = get(m, query, AreaQuery::maxs);
  for (;;) {
    for (Ptr at = get(m, sector, WorldSector::entities); at != 0; at = get(m, at, ServerEntity::next_in_sector)) {
      const Ptr e = call(m, server_game_entity_for_server_entity, at);
      bool touching = true;
      for (u32 i = 0; i < 3; ++i)
        touching = touching && !(get(m, e, GameEntity::abs_min, i) > m.f32(maxs + 4 * i)) &&
                   !(get(m, e, GameEntity::abs_max, i) < m.f32(mins + 4 * i));
      if (!touching) continue;
      const i32 count = get(m, query, AreaQuery::count);
      if (count == get(m, query, AreaQuery::capacity)) {
        engine_print(m, self, kTextAreaQueryFull);
        return;
      }
      m.set_i32(get(m, query, AreaQuery::list) + 4 * u32(count), i32(at - kServerEntities) / i32(ServerEntity::size));
      set(m, query, AreaQuery::count, count + 1);
    }
    const i32 axis = get(m, sector, WorldSector::axis);
    if (axis == -1) return;
    const float dist = get(m, sector, WorldSector::dist);
    if (m.f32(maxs + 4 * u32(axis)) > dist)
      call(m, world_sector_collect_entities, get(m, sector, WorldSector::high_child), query);
    if (!(m.f32(mins + 4 * u32(axis)) < dist)) return;
    sector = get(m, sector, WorldSector::low_child);
  }
}

GUEST_CDECL(0x448660, world_entity_clip_model, i32, (Ptr e)) {
  if (turns(m, e)) return call(m, collision_submodel, get(m, e, GameEntity::model));
  return call(m, collision_box_model, GameEntity::mins.at(e), GameEntity::maxs.at(e), get(m, e, GameEntity::contents));
}

GUEST_CDECL(0x448f30, world_sweep_box_one_entity, void,
            (Ptr result, Ptr start, Ptr mins, Ptr maxs, Ptr end, i32 number, i32 mask)) {
  const Ptr e = call(m, server_game_entity, number);
  fill_bytes(m, result, 0, TraceResult::size);
  if ((get(m, e, GameEntity::contents) & mask) == 0) {
    set(m, result, TraceResult::fraction, 1.0f);
    return;
  }
  const i32 model = call(m, world_entity_clip_model, e);
  call(m, collision_sweep_box_moved, result, start, end, mins, maxs, model, mask,
       GameEntity::current_origin.at(e), sweep_angles(m, e), i32(0));
  if (get(m, result, TraceResult::fraction) < m.f32(kOneF) || get(m, result, TraceResult::start_solid) != 0)
    set(m, result, TraceResult::entity_number, get(m, e, GameEntity::number));
}

GUEST_CDECL(0x4491a0, world_sweep_box, void,
            (Ptr result, Ptr start, Ptr mins, Ptr maxs, Ptr end, i32 pass, i32 mask, i32 capsule)) {
  if (mins == 0) mins = kZeroVector;
  if (maxs == 0) maxs = kZeroVector;
  StackBuffer clip(m, MoveClip::size);
  fill_bytes(m, clip, 0, MoveClip::size);
  const Ptr trace = clip + MoveClip::trace;
  call(m, collision_sweep_box, trace, start, end, mins, maxs, i32(0), mask, capsule);
  const float fraction = get(m, trace, TraceResult::fraction);
  set(m, trace, TraceResult::entity_number, double(fraction) == m.f64(kOneD) ? kEntityNone : kEntityWorld);
  if (get(m, trace, TraceResult::start_solid) != 0) set(m, trace, TraceResult::entity_number, kEntityWorld);
  if (fraction != m.f32(kZeroF)) {
    set(m, clip, MoveClip::contents_mask, mask);
    set(m, clip, MoveClip::pass_entity, pass);
    set(m, clip, MoveClip::capsule, capsule);
    set(m, clip, MoveClip::start, start);
    set(m, clip, MoveClip::mins, mins);
    set(m, clip, MoveClip::maxs, maxs);
    copy_bytes(m, MoveClip::end.at(clip), end, 12);
    const double full = m.f32(kOneF);
    for (u32 i = 0; i < 3; ++i) {
      const double s = m.f32(start + 4 * i), e = m.f32(end + 4 * i);
      const double lo = m.f32(mins + 4 * i), hi = m.f32(maxs + 4 * i);
      if (e > s) {
        set(m, clip, MoveClip::box_min, to_f32(s + lo - full), i);
        set(m, clip, MoveClip::box_max, to_f32(e + hi + full), i);
      } else {
        set(m, clip, MoveClip::box_min, to_f32(e + lo - full), i);
        set(m, clip, MoveClip::box_max, to_f32(s + hi + full), i);
      }
    }
    call(m, world_clip_to_entities, Ptr(clip));
  }
  copy_bytes(m, result, trace, TraceResult::size);
}

GUEST_CDECL(0x448fe0, world_clip_to_entities, void, (Ptr clip)) {
  StackBuffer list(m, 4 * kEntityListSize);
  const i32 n = call(m, world_entities_touching_box, MoveClip::box_min.at(clip), MoveClip::box_max.at(clip),
                     Ptr(list), kEntityListSize);
  const i32 pass = get(m, clip, MoveClip::pass_entity);
  i32 pass_owner = -1;
  if (pass != kEntityNone) {
    const i32 owner = get(m, call(m, server_game_entity, pass), GameEntity::owner_number);
    pass_owner = owner == kEntityNone ? -1 : owner;
  }
  const Ptr trace = clip + MoveClip::trace;
  const i32 mask = get(m, clip, MoveClip::contents_mask);
  StackBuffer local(m, TraceResult::size);
  for (i32 i = 0; i < n; ++i) {
    if (get(m, trace, TraceResult::all_solid) != 0) return;
    const Ptr t = call(m, server_game_entity, m.i32(list + 4 * u32(i)));
    const i32 solid = get(m, t, GameEntity::solid_type);
    if (solid == kSolidNot || solid == kSolidTrigger) continue;
    const i32 number = get(m, t, GameEntity::number);
    if (pass != kEntityNone) {
      const i32 owner = get(m, t, GameEntity::owner_number);
      if (number == pass || number == pass_owner || owner == pass || owner == pass_owner) continue;
    }
    if ((get(m, t, GameEntity::contents) & mask) == 0) continue;
    const i32 model = call(m, world_entity_clip_model, t);
    call(m, collision_sweep_box_moved, Ptr(local), get(m, clip, MoveClip::start), MoveClip::end.at(clip),
         get(m, clip, MoveClip::mins), get(m, clip, MoveClip::maxs), model, mask, GameEntity::current_origin.at(t),
         sweep_angles(m, t), get(m, clip, MoveClip::capsule));
    if (get(m, local, TraceResult::all_solid) != 0) {
      set(m, trace, TraceResult::all_solid, 1);
      set(m, trace, TraceResult::entity_number, number);
      set(m, local, TraceResult::entity_number, number);
    } else if (get(m, local, TraceResult::start_solid) != 0) {
      set(m, trace, TraceResult::start_solid, 1);
      set(m, trace, TraceResult::entity_number, number);
      set(m, local, TraceResult::entity_number, number);
    }
    if (get(m, local, TraceResult::fraction) < get(m, trace, TraceResult::fraction)) {
      const i32 was_start_solid = get(m, trace, TraceResult::start_solid);
      set(m, local, TraceResult::entity_number, number);
      copy_bytes(m, trace, local, TraceResult::size);
      if (was_start_solid != 0) set(m, trace, TraceResult::start_solid, was_start_solid);
    }
  }
}

GUEST_CDECL(0x449330, world_contents_at, i32, (Ptr point, i32 pass)) {
  i32 contents = call(m, collision_contents_at, point, i32(0));
  StackBuffer list(m, 4 * kEntityListSize);
  const i32 n = call(m, world_entities_touching_box, point, point, Ptr(list), kEntityListSize);
  for (i32 i = 0; i < n; ++i) {
    const i32 number = m.i32(list + 4 * u32(i));
    if (number == pass) continue;
    const Ptr e = call(m, server_game_entity, number);
    if (get(m, e, GameEntity::contents) == 0) continue;
    const i32 model = call(m, world_entity_clip_model, e);
    contents |= call(m, collision_contents_at_moved, point, model, GameEntity::origin.at(e), GameEntity::angles.at(e));
  }
  return contents;
}

}  // namespace engine
