// Cluster visibility rows, and the areas of the map: counts of open portals
// between them, flooded into connected groups after every change.
#include "engine/collision/internal.h"

namespace engine {

using namespace collision_detail;

namespace {

constexpr Address kTextAreaReflooded = 0x4e3fa0;
constexpr Address kTextPortalAreaRange = 0x4e3fec;
constexpr Address kTextPortalCountNegative = 0x4e3fb8;
constexpr Address kTextPortalStateMismatch = 0x4e4018;
constexpr Address kTextLinkedAreaRange = 0x4e4040;

template <class F>
auto world(const Machine& m, F field) {
  return get(m, kWorld, field);
}

Ptr area_record(const Machine& m, i32 area) { return world(m, CollisionWorld::areas) + u32(area) * CollisionArea::size; }
Ptr portal_count(const Machine& m, i32 from, i32 to) {
  return world(m, CollisionWorld::area_portals) + 4 * u32(from * world(m, CollisionWorld::area_count) + to);
}

}  // namespace

GUEST_CDECL(0x42aab0, collision_cluster_visibility, Ptr, (i32 cluster)) {
  const Ptr rows = world(m, CollisionWorld::visibility);
  if (cluster < 0 || cluster >= world(m, CollisionWorld::cluster_count) ||
      world(m, CollisionWorld::visibility_present) == 0)
    return rows;
  return rows + u32(cluster) * u32(world(m, CollisionWorld::cluster_bytes));
}

GUEST_CDECL(0x42aae0, collision_flood_area, void, (i32 area, i32 flood_number)) {
  const Ptr record = area_record(m, area);
  if (get(m, record, CollisionArea::flood_stamp) == world(m, CollisionWorld::flood_valid)) {
    if (get(m, record, CollisionArea::flood_number) == flood_number) return;
    com_error(m, self, kErrorDrop, kTextAreaReflooded);
  }
  set(m, record, CollisionArea::flood_number, flood_number);
  set(m, record, CollisionArea::flood_stamp, world(m, CollisionWorld::flood_valid));
  const i32 n = world(m, CollisionWorld::area_count);
  for (i32 i = 0; i < n; ++i)
    if (m.i32(portal_count(m, area, i)) > 0) call(m, collision_flood_area, i, flood_number);
}

GUEST_CDECL(0x42ab60, collision_flood_area_connections, void, ()) {
  const i32 pass = world(m, CollisionWorld::flood_valid) + 1;
  set(m, kWorld, CollisionWorld::flood_valid, pass);
  i32 flood_number = 0;
  for (i32 i = 0; i < world(m, CollisionWorld::area_count); ++i)
    if (get(m, area_record(m, i), CollisionArea::flood_stamp) != pass)
      call(m, collision_flood_area, i, ++flood_number);
}

GUEST_CDECL(0x42abb0, collision_adjust_area_portal, void, (i32 area1, i32 area2, i32 open)) {
  if (area1 < 0 || area2 < 0) return;
  const i32 n = world(m, CollisionWorld::area_count);
  if (area1 >= n || area2 >= n) com_error(m, self, kErrorDrop, kTextPortalAreaRange);
  const i32 step = open != 0 ? 1 : -1;
  m.set_i32(portal_count(m, area1, area2), m.i32(portal_count(m, area1, area2)) + step);
  m.set_i32(portal_count(m, area2, area1), m.i32(portal_count(m, area2, area1)) + step);
  if (open == 0 && m.i32(portal_count(m, area2, area1)) < 0) engine_print_developer(m, self, kTextPortalCountNegative);
  call(m, collision_flood_area_connections);
}

GUEST_CDECL(0x42ac80, collision_clear_area_portals, void, ()) {
  const i32 n = world(m, CollisionWorld::area_count);
  fill_bytes(m, world(m, CollisionWorld::area_portals), 0, u32(n) * u32(n) * 4);
  call(m, collision_flood_area_connections);
}

GUEST_CDECL(0x42ad50, collision_areas_linked, i32, (i32 area1, i32 area2)) {
  if (cvar_value(m, kNoAreasCvar) != 0) return 1;
  if (area1 < 0 || area2 < 0) return 0;
  const i32 n = world(m, CollisionWorld::area_count);
  if (area1 >= n || area2 >= n) com_error(m, self, kErrorDrop, kTextLinkedAreaRange);
  return get(m, area_record(m, area1), CollisionArea::flood_number) ==
                 get(m, area_record(m, area2), CollisionArea::flood_number)
             ? 1
             : 0;
}

GUEST_CDECL(0x42adb0, collision_write_area_bits, i32, (Ptr buffer, i32 area)) {
  const i32 n = world(m, CollisionWorld::area_count);
  const i32 bytes = (n + 7) >> 3;
  if (cvar_value(m, kNoAreasCvar) != 0 || area == -1) {
    if (bytes > 0) fill_bytes(m, buffer, 0xff, u32(bytes));
    return bytes;
  }
  const i32 group = get(m, area_record(m, area), CollisionArea::flood_number);
  for (i32 i = 0; i < n; ++i)
    if (get(m, area_record(m, i), CollisionArea::flood_number) == group)
      m.set_u8(buffer + u32(i >> 3), u8(m.u8(buffer + u32(i >> 3)) | (1 << (i & 7))));
  return bytes;
}

GUEST_CDECL(0x42acb0, collision_write_area_portals, void, (u32 file)) {
  const i32 n = world(m, CollisionWorld::area_count);
  call_address<Cdecl, i32>(m, kVfsWriteBytes, kWorld + CollisionWorld::area_count.offset, 4, file);
  call_address<Cdecl, i32>(m, kVfsWriteBytes, world(m, CollisionWorld::area_portals), n * n * 4, file);
}

GUEST_CDECL(0x42acf0, collision_read_area_portals, void, (u32 file)) {
  StackBuffer scratch(m, 4);
  call_address<Cdecl, i32>(m, kVfsReadBytes, Ptr(scratch), 4, file);
  const i32 n = world(m, CollisionWorld::area_count);
  if (m.i32(scratch) != n) com_error(m, self, kErrorDrop, kTextPortalStateMismatch);
  call_address<Cdecl, i32>(m, kVfsReadBytes, world(m, CollisionWorld::area_portals), n * n * 4, file);
  call(m, collision_flood_area_connections);
}

}  // namespace engine
