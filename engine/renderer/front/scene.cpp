// Scene building: the client game's entities, special records, polygons and
// lights are copied into the current per-frame buffer; every scene starts
// where the previous one of the frame ended.
#include <algorithm>
#include <cstring>

#include "engine/renderer/front/front.h"
#include "engine/common/image_data.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::front;

namespace {

constexpr u32 kEntityBytes = 424;
constexpr u32 kDescriptionBytes = 364;
constexpr u32 kSpecialBytes = 84;
constexpr u32 kPolygonBytes = 24;
constexpr u32 kPolygonVertexBytes = 24;
constexpr u32 kLightBytes = 44;
constexpr i32 kMaxEntities = 1021;
constexpr i32 kMaxSpecials = 1024;
constexpr i32 kMaxPolygons = 768;
constexpr i32 kMaxPolygonVertexes = 3072;
constexpr i32 kMaxLights = 32;
constexpr Address kBadEntityKindFormat = 0x4fa1d8;
constexpr Address kPolygonsFullText = 0x4fa1c4;
constexpr Address kSecondaryViewDrawn = kNestedViewFlag;
const ImageF32 kWeakestLight{kZeroF};

bool registered(const Machine& m) { return m.u32(kRegistered) != 0; }
i32 count(const Machine& m, Address counter) { return m.i32(counter); }
void bump(Machine& m, Address counter, i32 by = 1) { m.set_i32(counter, m.i32(counter) + by); }

// The first fog volume the box of the vertexes touches, or 0.
i32 fog_of(const Machine& m, Ptr vertexes, i32 n) {
  const Ptr world = m.u32(renderer::world::kCurrentWorld);
  if (world == 0) return 0;  // no world yet: nothing fogs the polygon
  const i32 fogs = m.i32(world + 0xb4);
  if (fogs == 1 || m.u32(kSecondaryViewDrawn) != 0) return 0;
  float lo[3], hi[3];
  for (u32 a = 0; a < 3; ++a) lo[a] = hi[a] = m.f32(vertexes + 4 * a);
  for (i32 v = 1; v < n; ++v)
    for (u32 a = 0; a < 3; ++a) {
      const float x = m.f32(vertexes + kPolygonVertexBytes * u32(v) + 4 * a);
      if (x < lo[a]) lo[a] = x;
      if (x > hi[a]) hi[a] = x;
    }
  const Ptr volumes = m.u32(world + 0xb8);
  for (i32 f = 1; f < fogs; ++f) {
    const Ptr fog = volumes + 92 * u32(f);
    bool apart = false;
    for (u32 a = 0; a < 3; ++a) apart = apart || hi[a] < m.f32(fog + 0x04 + 4 * a);
    for (u32 a = 0; a < 3; ++a) apart = apart || lo[a] > m.f32(fog + 0x10 + 4 * a);
    if (!apart) return f;
  }
  return 0;
}

}  // namespace

GUEST_CDECL(0x47b390, render_scene_reset, void, ()) {
  m.set_u32(kFirstEntity, m.u32(kEntitiesUsed));
  m.set_u32(kFirstLight, m.u32(kLightsUsed));
  m.set_u32(kFirstSpecial, m.u32(kSpecialsUsed));
  m.set_u32(kFirstPolygon, m.u32(kPolygonsUsed));
}

GUEST_CDECL(0x47b6b0, render_scene_add_entity, void, (Ptr description)) {
  if (!registered(m)) return;
  const i32 n = count(m, kEntitiesUsed);
  if (n >= kMaxEntities) return;
  const i32 kind = m.i32(description);
  if (kind < 0 || kind > 7) renderer_error(m, self, 1, kBadEntityKindFormat, kind);
  const Ptr entity = current_frame_data(m) + kEntityRegion + kEntityBytes * u32(n);
  std::memmove(m.ptr(entity), m.ptr(description), kDescriptionBytes);
  m.set_u32(entity + 372, 0);
  bump(m, kEntitiesUsed);
}

GUEST_CDECL(0x47b760, render_scene_add_special, void, (Ptr d)) {
  if (!registered(m)) return;
  const i32 n = count(m, kSpecialsUsed);
  if (n >= kMaxSpecials) return;
  const Ptr s = current_frame_data(m) + kSpecialRegion + kSpecialBytes * u32(n);
  m.set_u32(s + 0x00, 14);
  m.set_u32(s + 0x04, m.u32(d + 0x08));
  for (u32 i = 0; i < 3; ++i) m.set_u32(s + 0x0c + 4 * i, m.u32(d + 0x44 + 4 * i));
  m.set_u32(s + 0x18, m.u32(d + 0x5c));
  for (u32 i = 0; i < 9; ++i) m.set_u32(s + 0x1c + 4 * i, m.u32(d + 0x1c + 4 * i));
  for (u32 i = 0; i < 3; ++i) m.set_u8(s + 0x40 + i, m.u8(d + 0xb8 + i));
  m.set_u8(s + 0x44, m.u8(d + 0x5a));
  m.set_u32(s + 0x48, m.u32(d + 0x04));
  m.set_u32(s + 0x4c, m.u32(d + 0xc4));
  bump(m, kSpecialsUsed);
}

GUEST_CDECL(0x47b460, render_scene_add_polygons, void, (i32 shader, i32 vertex_count, Ptr vertexes, u32 flags)) {
  if (!registered(m)) return;
  const i32 used = count(m, kPolygonVertexesUsed);
  // A negative count is refused like one that does not fit.
  if (vertex_count < 0 || used + vertex_count > kMaxPolygonVertexes || count(m, kPolygonsUsed) >= kMaxPolygons) {
    renderer_print(m, self, 3, kPolygonsFullText);
    return;
  }
  const Ptr buffer = current_frame_data(m);
  const Ptr polygon = buffer + kPolygonRegion + kPolygonBytes * u32(count(m, kPolygonsUsed));
  const Ptr copy = buffer + kPolygonVertexRegion + kPolygonVertexBytes * u32(used);
  m.set_u32(polygon + 0x00, 5);
  m.set_i32(polygon + 0x04, shader);
  m.set_i32(polygon + 0x0c, vertex_count);
  m.set_u32(polygon + 0x10, copy);
  m.set_u32(polygon + 0x14, flags);
  std::memmove(m.ptr(copy), m.ptr(vertexes), kPolygonVertexBytes * u32(vertex_count));
  bump(m, kPolygonVertexesUsed, vertex_count);
  bump(m, kPolygonsUsed);
  m.set_i32(polygon + 0x08, fog_of(m, vertexes, vertex_count));
}

GUEST_CDECL(0x47b840, render_scene_add_light, void,
            (Ptr origin, float intensity, float red, float green, float blue, u32 extra)) {
  if (!registered(m)) return;
  if (count(m, kLightsUsed) >= kMaxLights) return;
  if (!(intensity > kWeakestLight(m))) return;
  const i32 hardware = m.i32(backend::kHardwareKind);
  if (hardware == 2 || hardware == 4) return;
  const Ptr light = current_frame_data(m) + kLightRegion + kLightBytes * u32(count(m, kLightsUsed));
  for (u32 i = 0; i < 3; ++i) m.set_u32(light + 4 * i, m.u32(origin + 4 * i));
  m.set_f32(light + 0x0c, red);
  m.set_f32(light + 0x10, green);
  m.set_f32(light + 0x14, blue);
  m.set_f32(light + 0x18, intensity);
  m.set_u32(light + 0x1c, extra);
  bump(m, kLightsUsed);
}

GUEST_CDECL(0x47b660, render_scene_find_entity, Ptr, (u32 key)) {
  const Ptr first = current_frame_data(m) + kEntityRegion;
  const i32 n = std::min(count(m, kEntitiesUsed), kMaxEntities);
  for (i32 i = 0; i < n; ++i) {
    const Ptr entity = first + kEntityBytes * u32(i);
    if (m.u32(entity + 200) == key) return entity;
  }
  return 0;
}

}  // namespace engine
