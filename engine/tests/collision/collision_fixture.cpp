#include "collision_fixture.h"

#include <cstring>

#include "engine/memory/tagged_memory.h"
#include "engine/utilities/byte_order.h"

namespace engine::testing {

namespace {

CollisionServices* active = nullptr;
// Test memory outside the engine image, whose data the code under test
// clears in large blocks.
constexpr Address kCvarArena = 0x56000000;
constexpr Address kDeveloperRecord = 0x560ff000;
u32 next_cvar = kCvarArena;

std::string guest_text(const Machine& m, Ptr at) {
  std::string s;
  for (u8 c; (c = m.u8(at)) != 0; ++at) s.push_back(char(c));
  return s;
}

}  // namespace

namespace collision_doubles {

GUEST_CDECL(0x42ee00, cvar_declare, Ptr, (Ptr name, Ptr, i32)) {
  const std::string key = name == 0 ? std::string("?") : guest_text(m, name);
  active->cvars_declared.push_back(key);
  auto it = active->cvars.find(key);
  if (it != active->cvars.end()) return it->second;
  const Ptr record = next_cvar;
  next_cvar += 64;
  for (u32 i = 0; i < 40; ++i) m.set_u8(record + i, 0);
  m.set_u32(record, name);
  active->cvars[key] = record;
  return record;
}
GUEST_CDECL(0x4302c0, vfs_open_file, i32, (Ptr name, Ptr handle_word, i32, i32)) {
  const auto it = active->files.find(guest_text(m, name));
  if (it == active->files.end()) {
    m.set_u32(handle_word, 0);
    return -1;
  }
  const u32 handle = active->next_handle++;
  active->handles[handle] = {it->first, 0};
  m.set_u32(handle_word, handle);
  return i32(it->second.size());
}
GUEST_CDECL(0x430a00, vfs_read_bytes, i32, (Ptr buffer, i32 length, u32 handle)) {
  auto& open = active->handles.at(handle);
  const auto& file = active->files.at(open.name);
  i64 n = 0;
  for (; n < length && open.position + n < i64(file.size()); ++n) m.set_u8(buffer + u32(n), file[size_t(open.position + n)]);
  open.position += n;
  return i32(n);
}
GUEST_CDECL(0x430b00, vfs_write_bytes, i32, (Ptr buffer, i32 length, u32)) {
  for (i32 i = 0; i < length; ++i) active->written.push_back(m.u8(buffer + u32(i)));
  return length;
}
GUEST_CDECL(0x430c20, vfs_set_position, i32, (u32 handle, i32 offset, i32 origin)) {
  auto& open = active->handles.at(handle);
  const i64 size = i64(active->files.at(open.name).size());
  if (origin != 2 || offset < 0 || offset > size) return -1;
  open.position = offset;
  return 0;
}
GUEST_CDECL(0x42ffa0, vfs_close_handle, void, (u32 handle)) { active->handles.erase(handle); }
GUEST_CDECL(0x423490, client_loading_screen_active, i32, ()) {
  ++active->loading_screen_calls;
  return 0;
}
GUEST_CDECL(0x00c00100, draw_debug_polygon, void, (i32 colour, i32 count, Ptr points)) {
  Drawn d{colour, {}};
  for (i32 i = 0; i < count; ++i)
    d.points.push_back({m.f32(points + 12 * u32(i)), m.f32(points + 12 * u32(i) + 4), m.f32(points + 12 * u32(i) + 8)});
  active->draws.push_back(d);
}

}  // namespace collision_doubles

CollisionFixture::CollisionFixture() {
  active = &services_c;
  next_cvar = kCvarArena;
  namespace d = collision_doubles;
  m.dispatch_map.insert(kCvarDeclare, d::guest_0x42ee00);
  m.dispatch_map.insert(kVfsOpenFile, d::guest_0x4302c0);
  m.dispatch_map.insert(kVfsReadBytes, d::guest_0x430a00);
  m.dispatch_map.insert(kVfsWriteBytes, d::guest_0x430b00);
  m.dispatch_map.insert(kVfsSetPosition, d::guest_0x430c20);
  m.dispatch_map.insert(kVfsCloseHandle, d::guest_0x42ffa0);
  m.dispatch_map.insert(0x423490, d::guest_0x423490);
  m.dispatch_map.insert(kDrawRoutine, d::guest_0x00c00100);
  invoke(tagmem_init);
  invoke(byteorder_init);

  // The engine image's constants, with the values the game's module brings.
  plant_f32(kZeroF, 0.0f);
  plant_f32(kOneF, 1.0f);
  plant_f64(kOneD, 1.0);
  plant_f64(kHalfAt, 0.5);
  plant_f32(kEntryFloorAt, -1.0f);
  plant_f64(kEpsilonAt, kEpsilon);
  plant_f32(kNonaxialOffsetAt, 0.0f);
  plant_f64(kPointUpperAt, 0.1);
  plant_f64(kPointLowerAt, -0.1);
  plant_f64(kNormalEpsilonAt, 0.0001);
  plant_f64(kDistEpsilonAt, 0.02);
  plant_f32(kEdgePlaneRiseAt, 4.0f);
  plant_f32(kSquareHalfSizeAt, 65535.0f);
  plant_f64(kDecalFacingAt, -0.5);
  plant_f32s(kZeroVector, {0, 0, 0});
  plant_f64(0x4d57b0, 3.14159265358979323846 / 180.0);  // degrees to radians, for the angle routines
  // Names of the console variables the collision model declares.
  plant_text(0x4e3c18, "no_areas");
  plant_text(0x4e3c0c, "skip_curves");
  plant_text(0x4e3bf8, "patch_debug");
  plant_text(0x4e3eac, "debug_update");
  plant_text(0x4e3efc, "debug_draw");
  plant_text(0x4e3eec, "debug_size");
  for (u32 i = 0; i < 40; ++i) m.set_u8(kDeveloperRecord + i, 0);
  plant_u32(kCvarDeveloper, kDeveloperRecord);
}

CollisionFixture::~CollisionFixture() { active = nullptr; }

i32 CollisionFixture::load(const MapBuilder& map, const std::string& name, i32 clientload) {
  services_c.files[name] = map.bytes();
  const Ptr checksum = scratch(4);
  invoke(collision_load_world, text(name), clientload, checksum);
  return m.i32(checksum);
}

Ptr CollisionFixture::cvar(const std::string& name) {
  const auto it = services_c.cvars.find(name);
  return it == services_c.cvars.end() ? 0 : it->second;
}

CollisionFixture::Trace CollisionFixture::read_trace(Ptr r) const {
  return {m.i32(r),
          m.i32(r + 4),
          m.f32(r + 8),
          vec_at(r + 12),
          vec_at(r + 24),
          m.f32(r + 36),
          m.i32(r + 44),
          m.i32(r + 48),
          m.i32(r + 52),
          m.i32(r + 56)};
}

CollisionFixture::Trace CollisionFixture::sweep(V3 start, V3 end, std::optional<V3> mins, std::optional<V3> maxs,
                                                i32 model, i32 mask, i32 capsule) {
  const Ptr result = scratch(TraceResult::size);
  for (u32 i = 0; i < TraceResult::size; ++i) m.set_u8(result + i, 0xcd);
  invoke(collision_sweep_box, result, vec(start), vec(end), mins ? vec(*mins) : 0u, maxs ? vec(*maxs) : 0u, model, mask,
         capsule);
  return read_trace(result);
}

CollisionFixture::Trace CollisionFixture::sweep_moved(V3 start, V3 end, V3 mins, V3 maxs, i32 model, V3 origin,
                                                      V3 angles, i32 capsule, i32 mask) {
  const Ptr result = scratch(TraceResult::size);
  invoke(collision_sweep_box_moved, result, vec(start), vec(end), vec(mins), vec(maxs), model, mask, vec(origin),
         vec(angles), capsule);
  return read_trace(result);
}

}  // namespace engine::testing
