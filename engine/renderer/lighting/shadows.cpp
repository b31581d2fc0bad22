// Entity shadows: stencil volumes extruded from the shadow batch along the
// entity's light, the darkening of stencilled pixels, and the flattening of
// a batch onto the entity's shadow plane.
#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/lighting/lighting.h"
#include "engine/renderer/renderer_services.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::lighting;
namespace batch = renderer::backend::batch;

namespace {

constexpr Address kEdgeCounts = 0x96d930;
constexpr Address kEdges = 0x96e8d0;
constexpr Address kTriangleFacing = 0x9ad0d0;
constexpr u32 kMaxEdgesPerVertex = 32;
constexpr i32 kMaxVolumeVertexes = 500;
constexpr Address kExtrusion = 0x4d6000;
constexpr Address kSlopeLimit = kHalfD;

constexpr u32 kGlCullFace = 0x0b44, kGlStencilTest = 0x0b90, kGlClipPlane0 = 0x3000;
constexpr u32 kGlAlways = 0x0207, kGlNotEqual = 0x0205;
constexpr u32 kGlFront = 0x0404, kGlBack = 0x0405;
constexpr u32 kGlKeep = 0x1e00, kGlIncr = 0x1e02, kGlDecr = 0x1e03;
constexpr u32 kGlTriangleStrip = 5, kGlQuads = 7;

Ptr position(u32 i) { return batch::kPositions + 16 * i; }
Ptr edge(u32 vertex, u32 k) { return kEdges + 256 * vertex + 8 * k; }

}  // namespace

GUEST_CDECL(0x48c7a0, render_shadow_draw_volumes, void, ()) {
  const i32 n = m.i32(batch::kVertexCount);
  if (n >= kMaxVolumeVertexes || m.i32(kStencilBits) < 4) return;
  const Ptr e = m.u32(kBackendEntity);
  const Vec light = load_vec(m, e + entity::kLightDirection);
  const double distance = m.f32(kExtrusion);
  for (i32 i = 0; i < n; ++i) {
    const Vec p = load_vec(m, position(u32(i)));
    store_vec(m, position(u32(n + i)), {p.x - distance * light.x, p.y - distance * light.y, p.z - distance * light.z});
  }
  for (i32 i = 0; i < n; ++i) m.set_u32(kEdgeCounts + 4 * u32(i), 0);

  const i32 triangles = m.i32(batch::kIndexCount) / 3;
  const double threshold = m.f32(kZeroF);
  StackBuffer vectors(m, 36);
  const Ptr a = vectors, b = Ptr(vectors) + 12, normal = Ptr(vectors) + 24;
  for (i32 k = 0; k < triangles; ++k) {
    const u32 corner[3] = {m.u32(batch::kIndexes + 12 * u32(k)), m.u32(batch::kIndexes + 12 * u32(k) + 4),
                           m.u32(batch::kIndexes + 12 * u32(k) + 8)};
    const Vec p1 = load_vec(m, position(corner[0]));
    const Vec p2 = load_vec(m, position(corner[1]));
    const Vec p3 = load_vec(m, position(corner[2]));
    store_vec(m, a, {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z});
    store_vec(m, b, {p3.x - p1.x, p3.y - p1.y, p3.z - p1.z});
    call(m, vec3_cross, a, b, normal);
    const Vec nv = load_vec(m, normal);
    const u32 facing = greater_ordered((nv.x * light.x + nv.y * light.y) + nv.z * light.z, threshold) ? 1 : 0;
    m.set_u32(kTriangleFacing + 4 * u32(k), facing);
    for (u32 side = 0; side < 3; ++side) {
      const u32 from = corner[side], to = corner[(side + 1) % 3];
      const u32 count = m.u32(kEdgeCounts + 4 * from);
      if (count == kMaxEdgesPerVertex) continue;
      m.set_u32(edge(from, count), to);
      m.set_u32(edge(from, count) + 4, facing);
      m.set_u32(kEdgeCounts + 4 * from, count + 1);
    }
  }

  routines::call_routine<u32>(m, self, kBindTexture, m.u32(kWhiteImage));
  call_gl(m, self, gl_call::glEnable, kGlCullFace);
  routines::call_routine<u32>(m, self, kApplyStateBits, 0x12u);
  call_gl(m, self, gl_call::glColor3f, 0.2f, 0.2f, 0.2f);
  call_gl(m, self, gl_call::glColorMask, 0u, 0u, 0u, 0u);
  call_gl(m, self, gl_call::glEnable, kGlStencilTest);
  call_gl(m, self, gl_call::glStencilFunc, kGlAlways, 1u, 255u);
  const bool mirrored = m.u32(kBackendMirrorView) != 0;
  call_gl(m, self, gl_call::glCullFace, mirrored ? kGlFront : kGlBack);
  call_gl(m, self, gl_call::glStencilOp, kGlKeep, kGlKeep, kGlIncr);
  call(m, render_shadow_draw_silhouette);
  call_gl(m, self, gl_call::glCullFace, mirrored ? kGlBack : kGlFront);
  call_gl(m, self, gl_call::glStencilOp, kGlKeep, kGlKeep, kGlDecr);
  call(m, render_shadow_draw_silhouette);
  call_gl(m, self, gl_call::glColorMask, 1u, 1u, 1u, 1u);
}

GUEST_CDECL(0x48c660, render_shadow_draw_silhouette, void, ()) {
  const i32 n = m.i32(batch::kVertexCount);
  for (i32 i = 0; i < n; ++i) {
    const u32 edges = m.u32(kEdgeCounts + 4 * u32(i));
    for (u32 k = 0; k < edges; ++k) {
      if (m.u32(edge(u32(i), k) + 4) == 0) continue;
      const u32 j = m.u32(edge(u32(i), k));
      u32 light_facing_back = 0;
      const u32 back_edges = m.u32(kEdgeCounts + 4 * j);
      for (u32 r = 0; r < back_edges; ++r)
        if (m.u32(edge(j, r)) == u32(i) && m.u32(edge(j, r) + 4) != 0) ++light_facing_back;
      if (light_facing_back != 0) continue;
      call_gl(m, self, gl_call::glBegin, kGlTriangleStrip);
      call_gl(m, self, gl_call::glVertex3fv, position(u32(i)));
      call_gl(m, self, gl_call::glVertex3fv, position(u32(i + n)));
      call_gl(m, self, gl_call::glVertex3fv, position(j));
      call_gl(m, self, gl_call::glVertex3fv, position(j + u32(n)));
      call_gl(m, self, gl_call::glEnd);
    }
  }
}

GUEST_CDECL(0x48caf0, render_shadow_darken_screen, void, ()) {
  if (cvar_int(m, cvar::kShadowMode) != 2 || m.i32(kStencilBits) < 4) return;
  call_gl(m, self, gl_call::glEnable, kGlStencilTest);
  call_gl(m, self, gl_call::glStencilFunc, kGlNotEqual, 0u, 255u);
  call_gl(m, self, gl_call::glDisable, kGlClipPlane0);
  call_gl(m, self, gl_call::glDisable, kGlCullFace);
  routines::call_routine<u32>(m, self, kBindTexture, m.u32(kWhiteImage));
  call_gl(m, self, gl_call::glLoadIdentity);
  call_gl(m, self, gl_call::glColor3f, 0.6f, 0.6f, 0.6f);
  routines::call_routine<u32>(m, self, kApplyStateBits, 0x113u);
  call_gl(m, self, gl_call::glBegin, kGlQuads);
  call_gl(m, self, gl_call::glVertex3f, -100.0f, 100.0f, -10.0f);
  call_gl(m, self, gl_call::glVertex3f, 100.0f, 100.0f, -10.0f);
  call_gl(m, self, gl_call::glVertex3f, 100.0f, -100.0f, -10.0f);
  call_gl(m, self, gl_call::glVertex3f, -100.0f, -100.0f, -10.0f);
  call_gl(m, self, gl_call::glEnd);
  call_gl(m, self, gl_call::glColor4f, 1.0f, 1.0f, 1.0f, 1.0f);
  call_gl(m, self, gl_call::glDisable, kGlStencilTest);
}

GUEST_CDECL(0x48cc00, render_shadow_project_batch, void, ()) {
  const Ptr e = m.u32(kBackendEntity);
  const Vec up{m.f32(kBackendOrientation + 0x14), m.f32(kBackendOrientation + 0x20), m.f32(kBackendOrientation + 0x2c)};
  const double ground = to_f32(double(m.f32(kBackendOrientation + 8)) - m.f32(e + entity::kShadowPlane));
  Vec light = load_vec(m, e + entity::kLightDirection);
  auto dot = [](Vec a, Vec b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; };
  double d = to_f32(dot(light, up));
  const double limit = m.f64(kSlopeLimit);
  if (less_ordered(d, limit)) {
    const double lift = limit - d;
    light = {to_f32(light.x + lift * up.x), to_f32(light.y + lift * up.y), to_f32(light.z + lift * up.z)};
    d = to_f32(dot(light, up));
  }
  const double scale = m.f64(kUnitDouble) / d;
  const Vec along{to_f32(light.x * scale), to_f32(light.y * scale), to_f32(light.z * scale)};
  const i32 n = m.i32(batch::kVertexCount);
  for (i32 i = 0; i < n; ++i) {
    const Vec p = load_vec(m, position(u32(i)));
    const double h = to_f32(dot(p, up) + ground);
    store_vec(m, position(u32(i)), {p.x - h * along.x, p.y - h * along.y, p.z - h * along.z});
  }
}

}  // namespace engine
