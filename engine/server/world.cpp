// World sectors: a fixed tree that halves the level's horizontal extent four
// times, with every linked entity in the deepest sector that holds its box.
#include "engine/collision/collision.h"
#include "engine/crt/crt.h"
#include "engine/server/internal.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace server_detail;

namespace {

constexpr Address kTextUnlinkMissing = 0x4eda60;
constexpr Address kTextThreeAreas = 0x4eda94;
constexpr Address kTextSectorLine = 0x4eda44;
constexpr Address kTextInlineModelName = 0x4eda5c;
constexpr Address kCentreScaleAt = kHalfAt;
constexpr i32 kLeafListSize = 128;

Ptr sector_record(i32 n) { return kWorldSectors + WorldSector::size * u32(n); }

}  // namespace

GUEST_CDECL(0x448810, world_clear, void, ()) {
  fill_bytes(m, kWorldSectors, 0, WorldSector::size * kWorldSectorRecords);
  m.set_i32(kWorldSectorCount, 0);
  StackBuffer bounds(m, 24);
  const i32 world = call(m, collision_submodel, i32(0));
  call(m, collision_submodel_bounds, world, Ptr(bounds), bounds + 12);
  call(m, world_create_sector, i32(0), Ptr(bounds), bounds + 12);
  StackBuffer name(m, 16);
  const i32 models = call(m, collision_submodel_count);
  for (i32 i = 1; i < models; ++i) {
    call(m, crt_sprintf, Ptr(name), kTextInlineModelName, i);
    call(m, config_model_index, Ptr(name));
  }
}

GUEST_CDECL(0x4486f0, world_create_sector, Ptr, (i32 depth, Ptr mins, Ptr maxs)) {
  const i32 count = m.i32(kWorldSectorCount);
  const Ptr sector = sector_record(count);
  m.set_i32(kWorldSectorCount, count + 1);
  if (depth == kWorldSectorDepth) {
    set(m, sector, WorldSector::axis, -1);
    set(m, sector, WorldSector::high_child, 0u);
    set(m, sector, WorldSector::low_child, 0u);
    return sector;
  }
  const double size_x = double(m.f32(maxs)) - m.f32(mins);
  const double size_y = double(m.f32(maxs + 4)) - m.f32(mins + 4);
  const i32 axis = greater_ordered(size_x, size_y) ? 0 : 1;
  set(m, sector, WorldSector::axis, axis);
  const float dist = to_f32((double(m.f32(mins + 4 * u32(axis))) + m.f32(maxs + 4 * u32(axis))) * m.f64(kCentreScaleAt));
  set(m, sector, WorldSector::dist, dist);
  StackBuffer split(m, 12);
  copy_bytes(m, split, mins, 12);
  m.set_f32(split + 4 * u32(axis), dist);
  set(m, sector, WorldSector::high_child, call(m, world_create_sector, depth + 1, Ptr(split), maxs));
  copy_bytes(m, split, maxs, 12);
  m.set_f32(split + 4 * u32(axis), dist);
  set(m, sector, WorldSector::low_child, call(m, world_create_sector, depth + 1, mins, Ptr(split)));
  return sector;
}

GUEST_CDECL(0x448890, world_remove_entity, void, (Ptr entity)) {
  const Ptr sv = call(m, server_entity_for_game_entity, entity);
  set(m, entity, GameEntity::linked, 0);
  const Ptr sector = get(m, sv, ServerEntity::sector);
  if (sector == 0) return;
  set(m, sv, ServerEntity::sector, 0u);
  const Ptr next = get(m, sv, ServerEntity::next_in_sector);
  if (get(m, sector, WorldSector::entities) == sv) {
    set(m, sector, WorldSector::entities, next);
    return;
  }
  for (Ptr at = get(m, sector, WorldSector::entities); at != 0; at = get(m, at, ServerEntity::next_in_sector)) {
    if (get(m, at, ServerEntity::next_in_sector) == sv) {
      set(m, at, ServerEntity::next_in_sector, next);
      return;
    }
  }
  engine_print(m, self, kTextUnlinkMissing);
}

GUEST_CDECL(0x4488f0, world_insert_entity, void, (Ptr entity)) {
  const Ptr sv = call(m, server_entity_for_game_entity, entity);
  if (get(m, sv, ServerEntity::sector) != 0) call(m, world_remove_entity, entity);
  if (get(m, entity, GameEntity::in_use) == 0) return;

  const i32 solid = get(m, entity, GameEntity::solid_type);
  const i32 contents = get(m, entity, GameEntity::contents);
  u32 packed = u32(solid);
  if (solid == kSolidTrigger) {
    packed = 0;
  } else if (solid == kSolidBox) {
    packed = (contents == 0 || contents == 0x100000 || contents == 0x4000000)
                 ? 0
                 : call(m, bounds_pack_solid, GameEntity::mins.at(entity), GameEntity::maxs.at(entity));
  } else if (solid == kSolidBrush) {
    packed = (contents != -1 && (contents & 0x4100000) != 0) ? 0 : 0xffffffu;
  }
  set(m, entity, GameEntity::packed_solid, packed);

  const Ptr abs_min = GameEntity::abs_min.at(entity), abs_max = GameEntity::abs_max.at(entity);
  const float base = m.f32(kZeroF);
  bool turned = false;
  if (solid == kSolidBrush)
    for (u32 i = 0; i < 3; ++i) turned |= get(m, entity, GameEntity::current_angles, i) != base;
  if (turned) {
    copy_bytes(m, abs_min, GameEntity::mins.at(entity), 12);
    copy_bytes(m, abs_max, GameEntity::maxs.at(entity), 12);
    call(m, bounds_rotate, GameEntity::axis.at(entity), abs_min, abs_max);
    for (u32 i = 0; i < 3; ++i) {
      const double o = get(m, entity, GameEntity::origin, i);
      m.set_f32(abs_min + 4 * i, to_f32(m.f32(abs_min + 4 * i) + o));
      m.set_f32(abs_max + 4 * i, to_f32(m.f32(abs_max + 4 * i) + o));
    }
  } else {
    for (u32 i = 0; i < 3; ++i) {
      const double o = get(m, entity, GameEntity::current_origin, i);
      m.set_f32(abs_min + 4 * i, to_f32(get(m, entity, GameEntity::mins, i) + o));
      m.set_f32(abs_max + 4 * i, to_f32(get(m, entity, GameEntity::maxs, i) + o));
    }
  }
  const double full = m.f32(kOneF);
  for (u32 i = 0; i < 3; ++i) {
    m.set_f32(abs_min + 4 * i, to_f32(m.f32(abs_min + 4 * i) - full));
    m.set_f32(abs_max + 4 * i, to_f32(m.f32(abs_max + 4 * i) + full));
  }

  set(m, sv, ServerEntity::cluster_count, 0);
  set(m, sv, ServerEntity::last_cluster, 0);
  set(m, sv, ServerEntity::area, -1);
  set(m, sv, ServerEntity::area2, -1);

  StackBuffer leaves(m, 4 * kLeafListSize);
  StackBuffer last_leaf(m, 4);
  m.set_i32(last_leaf, 0);
  const i32 n = call(m, collision_box_leaf_numbers, abs_min, abs_max, Ptr(leaves), kLeafListSize, Ptr(last_leaf));
  if (n == 0) return;

  for (i32 i = 0; i < n; ++i) {
    const i32 a = call(m, collision_leaf_area, m.i32(leaves + 4 * u32(i)));
    if (a == -1) continue;
    const i32 area = get(m, sv, ServerEntity::area), area2 = get(m, sv, ServerEntity::area2);
    if (area == -1) {
      set(m, sv, ServerEntity::area, a);
    } else if (area != a) {
      if (area2 != -1 && area2 != a && m.i32(kServerState) == kLevelLoading &&
          get(m, entity, GameEntity::parent_number) == kEntityNone) {
        const auto c = [&](auto field, u32 k) { return double(get(m, entity, field, k)); };
        engine_print_developer(m, self, kTextThreeAreas, get(m, entity, GameEntity::number),
                               c(GameEntity::origin, 0), c(GameEntity::origin, 1), c(GameEntity::origin, 2),
                               c(GameEntity::abs_min, 0), c(GameEntity::abs_min, 1), c(GameEntity::abs_min, 2),
                               c(GameEntity::abs_max, 0), c(GameEntity::abs_max, 1), c(GameEntity::abs_max, 2));
      }
      set(m, sv, ServerEntity::area2, a);
    }
  }
  set(m, entity, GameEntity::area_number, get(m, sv, ServerEntity::area));

  for (i32 i = 0; i < n; ++i) {
    const i32 c = call(m, collision_leaf_cluster, m.i32(leaves + 4 * u32(i)));
    if (c == -1) continue;
    const i32 count = get(m, sv, ServerEntity::cluster_count);
    set(m, sv, ServerEntity::clusters, c, u32(count));
    set(m, sv, ServerEntity::cluster_count, count + 1);
    if (count + 1 == kMaxClusters) break;
  }
  // The list filled up: the last leaf met ends the range of clusters. A
  // full list always counts as stopped early, even on the last leaf.
  if (get(m, sv, ServerEntity::cluster_count) == kMaxClusters)
    set(m, sv, ServerEntity::last_cluster, call(m, collision_leaf_cluster, m.i32(last_leaf)));

  set(m, entity, GameEntity::link_count, get(m, entity, GameEntity::link_count) + 1);

  Ptr sector = kWorldSectors;
  for (;;) {
    const i32 axis = get(m, sector, WorldSector::axis);
    if (axis == -1) break;
    const float dist = get(m, sector, WorldSector::dist);
    if (m.f32(abs_min + 4 * u32(axis)) > dist) {
      sector = get(m, sector, WorldSector::high_child);
    } else if (m.f32(abs_max + 4 * u32(axis)) < dist) {
      sector = get(m, sector, WorldSector::low_child);
    } else {
      break;
    }
  }
  set(m, sv, ServerEntity::sector, sector);
  set(m, sv, ServerEntity::next_in_sector, get(m, sector, WorldSector::entities));
  set(m, sector, WorldSector::entities, sv);
  set(m, entity, GameEntity::linked, 1);
}

GUEST_CDECL(0x4486b0, world_print_sectors, void, ()) {
  for (i32 i = 0; i < kWorldSectorRecords; ++i) {
    i32 count = 0;
    for (Ptr at = get(m, sector_record(i), WorldSector::entities); at != 0;
         at = get(m, at, ServerEntity::next_in_sector))
      ++count;
    engine_print(m, self, kTextSectorLine, i, count);
  }
}

}  // namespace engine
