// What can light a marked entity: the world leaves its lighting sphere
// touches, the world's ambient colour, the sun when a ray reaches it, the
// world lights those leaves can see and the scene's dynamic lights nearby.
#include "engine/common/engine_routines.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/renderer_services.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::lighting;

namespace {

constexpr u32 kLeafArea = 0x34, kLeafLights = 0x38, kLeafLightCount = 0x3c;
constexpr u32 kWorldVisibility = 0xf8;
constexpr u32 kMaxLeaves = 4, kMaxVertexLights = 32;
constexpr Address kCubeCallback = 0x48e6e0;
constexpr Address kCubeAndLightsCallback = 0x48e2e0;
constexpr u32 kGlLines = 1, kGlTexture2d = 0x0de1;
constexpr u32 kTraceEnd = 0x0c, kTraceSurfaceFlags = 0x2c, kTraceSize = 60;

constexpr Vec kSamples[9] = {{0, 0, 0},  {0, 0, 1}, {1, 0, 0},   {0, 1, 0}, {-1, 0, 0},
                             {0, -1, 0}, {1, 1, 0}, {-1, -1, 0}, {0, 0, -1}};

void fill_cube(Machine& m, Vec level) {
  for (u32 k = 0; k < 6; ++k) store_vec(m, kLightCube + 12 * k, level);
}

}  // namespace

GUEST_CDECL(0x48d1d0, render_entity_light_leaves, u32, ()) {
  if ((m.u8(kBackendSceneFlags) & 1) != 0) {
    const double level = float(m.i32(kLightByteMax));
    fill_cube(m, {level, level, level});
    return 0;
  }
  if ((call(m, render_entity_light_sphere) & 0xff) == 0) return 0;
  m.set_i32(kLightVisitStamp, m.i32(kLightVisitStamp) + 1);
  for (u32 i = 0; i < kMaxLeaves; ++i) m.set_u32(kLightLeaves + 4 * i, 0);
  const Vec centre = load_vec(m, kLightPoint);
  const double radius = m.f32(kLightRadius);
  StackBuffer point(m, 12);
  u32 stored = 0;
  for (const Vec& v : kSamples) {
    store_vec(m, point, {centre.x + v.x * radius, centre.y + v.y * radius, centre.z + v.z * radius});
    const Ptr leaf = routines::call_routine<Ptr>(m, self, kWorldLeafAt, Ptr(point));
    if (m.i32(leaf + kLeafArea) == -1) continue;
    bool known = false;
    for (u32 i = 0; i < kMaxLeaves; ++i) known = known || m.u32(kLightLeaves + 4 * i) == leaf;
    if (known || stored >= kMaxLeaves) continue;
    m.set_u32(kLightLeaves + 4 * stored++, leaf);
  }
  m.set_i32(kLightCount, 0);
  m.set_u32(kColourCallback, kCubeCallback);
  return 1;
}

GUEST_CDECL(0x48d3d0, render_entity_light_ambient, u32, ()) {
  const Ptr e = m.u32(kBackendEntity);
  const u32 flags = m.u32(e + entity::kFlags);
  Vec extra{0, 0, 0};
  if ((flags & entity::kFlagColourAmbient) != 0) {
    extra = {double(m.u8(e + entity::kColour)), double(m.u8(e + entity::kColour + 1)),
             double(m.u8(e + entity::kColour + 2))};
  } else if ((flags & entity::kFlagMinimumAmbient) != 0) {
    const double x = to_f32(double(m.f32(kMinimumAmbient)) * m.f32(kLightScale));
    extra = {x, x, x};
  }
  if (m.i32(world::kWorldLightCount) == 0 || cvar_int(m, world::cvar_word::kFullBright) != 0 ||
      m.u32(kLightLeaves) == 0) {
    const double level = float(m.i32(kLightByteMax));
    fill_cube(m, {level + extra.x, level + extra.y, level + extra.z});
    return 0;
  }
  const Vec ambient = load_vec(m, kWorldAmbient);
  fill_cube(m, {ambient.x + extra.x, ambient.y + extra.y, ambient.z + extra.z});
  return 1;
}

GUEST_CDECL(0x48cd50, render_entity_light_sun, void, ()) {
  if (m.u8(kWorldSunPresent) == 0) return;
  const Ptr e = m.u32(kBackendEntity);
  const Vec centre = load_vec(m, kLightPoint), sun = load_vec(m, kWorldSunDirection);
  const double far = m.f32(kFarDistance);
  StackBuffer buffers(m, 24 + kTraceSize);
  const Ptr end = buffers, turned = Ptr(buffers) + 12, result = Ptr(buffers) + 24;
  store_vec(m, end, {centre.x + far * sun.x, centre.y + far * sun.y, centre.z + far * sun.z});
  trace_world(m, self, result, kLightPoint, end);
  const bool visible = (m.u32(result + kTraceSurfaceFlags) & 4) != 0;

  if (cvar_int(m, cvar::kSunDebug) != 0) {
    const Vec hit = load_vec(m, result + kTraceEnd), origin = load_vec(m, e + entity::kOrigin);
    store_vec(m, turned,
              entity_axes(m, e, {to_f32(hit.x - origin.x), to_f32(hit.y - origin.y), to_f32(hit.z - origin.z)}));
    routines::call_routine<u32>(m, self, kApplyStateBits, 0x300u);
    call_gl(m, self, gl_call::glPushMatrix);
    call_gl(m, self, gl_call::glLoadMatrixf, backend::kBackEndModelMatrix);
    call_gl(m, self, gl_call::glDepthRange, 0.0, 0.0);
    call_gl(m, self, gl_call::glDisable, kGlTexture2d);
    call_gl(m, self, gl_call::glBegin, kGlLines);
    if (visible)
      call_gl(m, self, gl_call::glColor3f, 1.0f, 1.0f, 0.0f);
    else
      call_gl(m, self, gl_call::glColor3f, 0.0f, 0.0f, 0.0f);
    call_gl(m, self, gl_call::glVertex3fv, kLightPointLocal);
    call_gl(m, self, gl_call::glColor3f, 1.0f, 1.0f, 1.0f);
    call_gl(m, self, gl_call::glVertex3fv, Ptr(turned));
    call_gl(m, self, gl_call::glEnd);
    call_gl(m, self, gl_call::glEnable, kGlTexture2d);
    call_gl(m, self, gl_call::glDepthRange, 0.0, 1.0);
    call_gl(m, self, gl_call::glPopMatrix);
  }
  if (!visible) return;

  store_vec(m, turned, entity_axes(m, e, sun));
  call(m, vec3_normalize_fast, Ptr(turned));
  const Vec s = load_vec(m, turned), colour = load_vec(m, kWorldSunColour);
  const double zero = m.f32(kZeroF);
  for (u32 k = 0; k < 6; ++k) {
    const Vec d = load_vec(m, kLightDirectionTable + 12 * k);
    const double w = to_f32((d.x * s.x + d.y * s.y) + d.z * s.z);
    if (!greater_ordered(w, zero)) continue;
    const Ptr entry = kLightCube + 12 * k;
    const Vec c = load_vec(m, entry);
    store_vec(m, entry, {c.x + colour.x * w, c.y + colour.y * w, c.z + colour.z * w});
  }
}

GUEST_CDECL(0x48d530, render_entity_light_gather_world, void, (Ptr list)) {
  i32 n = m.i32(kLightCount);
  auto append = [&](Ptr light) {
    if (u32(n) >= kCandidateCapacity) return false;
    m.set_u32(list + 4 * u32(n), light);
    m.set_i32(kLightCount, ++n);
    return true;
  };
  const Ptr world = m.u32(kLoadedWorld);
  if (world != 0 && m.u32(world + kWorldVisibility) != 0) {
    const i32 stamp = m.i32(kLightVisitStamp);
    for (u32 l = 0; l < kMaxLeaves; ++l) {
      const Ptr leaf = m.u32(kLightLeaves + 4 * l);
      if (leaf == 0) break;
      const i32 count = m.i32(leaf + kLeafLightCount);
      const Ptr lights = m.u32(leaf + kLeafLights);
      for (i32 i = 0; i < count; ++i) {
        const Ptr light = m.u32(lights + 4 * u32(i));
        const i32 area = m.i32(m.u32(light + world_light::kLeaf) + kLeafArea);
        if ((m.u8(kBackendAreaBytes + u32(area >> 3)) & (1u << (area & 7))) != 0) continue;
        if (m.i32(light + world_light::kVisitStamp) == stamp) continue;
        if (!append(light)) return;
        m.set_i32(light + world_light::kVisitStamp, stamp);
      }
    }
    return;
  }
  const i32 lights = m.i32(world::kWorldLightCount);
  for (i32 i = 0; i < lights; ++i)
    if (!append(world::kWorldLights + world_light::kSize * u32(i))) return;
}

GUEST_CDECL(0x48d620, render_entity_light_gather_dynamic, void, (Ptr)) {
  const i32 n = m.i32(backend::kLightCount);
  m.set_i32(kDlightsPresent, n > 0 ? 1 : 0);
  m.set_i32(kVertexLightCount, 0);
  if (n <= 0) {
    m.set_u32(kColourCallback, kCubeCallback);
    return;
  }
  m.set_u32(kColourCallback, kCubeAndLightsCallback);
  const Ptr e = m.u32(kBackendEntity);
  const Vec centre = load_vec(m, kLightPoint), origin = load_vec(m, e + entity::kOrigin);
  const double radius = m.f32(kLightRadius);
  const Ptr lights = m.u32(kBackendLights);
  StackBuffer offset(m, 12);
  for (i32 i = 0; i < n; ++i) {
    const i32 count = m.i32(kVertexLightCount);
    if (count == i32(kMaxVertexLights)) break;
    const Ptr light = lights + scene_light::kSize * u32(i);
    const Vec p = load_vec(m, light + scene_light::kOrigin);
    store_vec(m, offset, {p.x - centre.x, p.y - centre.y, p.z - centre.z});
    const double d = call(m, vec3_length, Ptr(offset));
    if (!greater_equal_ordered(double(m.f32(light + scene_light::kRadius)) + radius, d)) continue;
    const Ptr entry = kVertexLights + 16 * u32(count);
    store_vec(m, entry, entity_axes(m, e, {to_f32(p.x - origin.x), to_f32(p.y - origin.y), to_f32(p.z - origin.z)}));
    m.set_i32(entry + 12, i);
    m.set_i32(kVertexLightCount, count + 1);
  }
}

}  // namespace engine
