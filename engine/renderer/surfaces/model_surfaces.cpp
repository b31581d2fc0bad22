// Tessellators of model surfaces: mesh surfaces decoded from their 16-bit
// frames, blended between two frames, and sprites made from a shader's
// picture, turned by the shader's sprite mode and culled by the view planes.
#include <cmath>

#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/shading/shading.h"
#include "engine/renderer/surfaces/surfaces.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::surfaces;
namespace batch = renderer::backend::batch;

namespace {

using shading::kSineTable;
constexpr Address kMeshScale = 0x4d6070;  // double
constexpr Address kNoModelText = 0x4fb30c;
constexpr Address kFacingFactor = kMinusOneF;
constexpr Address kSteepAbove = 0x4d6080;  // double
constexpr Address kSteepBelow = 0x4d6078;  // double

double sine(const Machine& m, u32 i) { return m.f32(kSineTable + 4 * (i & 1023)); }

void decode_normal(const Machine& m, Ptr vertex, double out[3]) {
  const u32 a = 4u * m.u8(vertex + 6), b = 4u * m.u8(vertex + 7);
  out[0] = to_f32(sine(m, a) * sine(m, b + 256));
  out[1] = to_f32(sine(m, a) * sine(m, b));
  out[2] = sine(m, a + 256);
}


}  // namespace

GUEST_CDECL(0x4909d0, render_tess_mesh_surface, void, (Ptr surface)) {
  const Ptr e = m.u32(kBackendEntity);
  const i16 previous = i16(m.u16(e + 0x58)), current = i16(m.u16(e + 0x5a));
  const double f = previous == current ? 0.0 : double(m.f32(e + 0xa4));
  const i32 count = m.i32(surface + 0x50), triangles = m.i32(surface + 0x54);
  ensure_room(m, self, count, 3 * triangles, true);
  const u32 vb = m.u32(batch::kVertexCount), ib = m.u32(batch::kIndexCount);
  const Ptr frames = surface + m.u32(surface + 0x64);
  const Ptr now = frames + u32(8 * count * current);
  const double g = m.f64(kOneD) - f;
  const double cn = g * m.f64(kMeshScale);
  if (f == double(m.f32(kZeroF))) {
    for (i32 k = 0; k < count; ++k) {
      const Ptr v = now + 8 * u32(k);
      store_vec3d(m, batch::kPositions + 16 * (vb + u32(k)),
            {cn * i16(m.u16(v)), cn * i16(m.u16(v + 2)), cn * i16(m.u16(v + 4))});
      double n[3];
      decode_normal(m, v, n);
      store_vec3d(m, batch::kNormals + 16 * (vb + u32(k)), {n[0], n[1], n[2]});
    }
  } else {
    const Ptr before = frames + u32(8 * count * previous);
    const double co = f * m.f64(kMeshScale);
    for (i32 k = 0; k < count; ++k) {
      const Ptr v = now + 8 * u32(k), o = before + 8 * u32(k);
      double position[3], nn[3], no[3];
      for (u32 i = 0; i < 3; ++i) position[i] = cn * i16(m.u16(v + 2 * i)) + co * i16(m.u16(o + 2 * i));
      store_vec3d(m, batch::kPositions + 16 * (vb + u32(k)), {position[0], position[1], position[2]});
      decode_normal(m, v, nn);
      decode_normal(m, o, no);
      const Ptr normal = batch::kNormals + 16 * (vb + u32(k));
      store_vec3d(m, normal, {g * nn[0] + f * no[0], g * nn[1] + f * no[1], g * nn[2] + f * no[2]});
      call(m, vec3_normalize, normal);
    }
  }
  const Ptr words = surface + m.u32(surface + 0x58);
  for (i32 j = 0; j < 3 * triangles; ++j) m.set_u32(batch::kIndexes + 4 * (ib + u32(j)), vb + m.u32(words + 4 * u32(j)));
  m.set_u32(batch::kIndexCount, ib + u32(3 * triangles));
  const Ptr texcoords = surface + m.u32(surface + 0x60);
  for (i32 k = 0; k < count; ++k) {
    m.set_u32(batch::kTexcoords + 16 * (vb + u32(k)), m.u32(texcoords + 8 * u32(k)));
    m.set_u32(batch::kTexcoords + 16 * (vb + u32(k)) + 4, m.u32(texcoords + 8 * u32(k) + 4));
  }
  m.set_u32(batch::kVertexCount, vb + u32(count));
}

GUEST_CDECL(0x491790, render_tess_shader_sprite, void, (Ptr record)) {
  const i32 handle = m.i32(record + 4);
  if (handle == 0) {
    renderer_print(m, self, 3, kNoModelText);
    return;
  }
  const Ptr model = routines::call_routine<Ptr>(m, self, kModelRecord, handle);
  const Ptr body = m.u32(model + 0x64);
  const double w = m.f32(body + 8), h = m.f32(body + 0xc);
  const double s = to_f32(double(m.f32(record + 0x18)) * m.f32(body + 0x10));
  const i32 mode = m.i32(m.u32(body + 0x14) + 0x9c);
  const Vec3d v0 = load_vec3d(m, kBackendView + 0xc), v1 = load_vec3d(m, kBackendView + 0x18),
              v2 = load_vec3d(m, kBackendView + 0x24);
  Vec3d a{}, b{};
  switch (mode) {
    case 0: {
      b = v2;
      const double k = m.u32(backend::kBackEndViewMirrored) != 0 ? 1.0 : double(m.f32(kFacingFactor));
      a = m.u32(backend::kBackEndViewMirrored) != 0 ? v1 : rounded({k * v1.x, k * v1.y, k * v1.z});
      break;
    }
    case 1: {
      const double angle = std::atan2(double(m.f32(record + 0x30)), double(m.f32(record + 0x2c)));
      const double c = std::cos(angle), sn = std::sin(angle);
      a = rounded({c * v1.x + sn * v2.x, c * v1.y + sn * v2.y, c * v1.z + sn * v2.z});
      b = rounded({c * v2.x - sn * v1.x, c * v2.y - sn * v1.y, c * v2.z - sn * v1.z});
      break;
    }
    case 2:
      a = load_vec3d(m, record + 0x28);
      b = load_vec3d(m, record + 0x34);
      break;
    case 3: {
      if (greater_ordered(v0.z, m.f64(kSteepAbove)) || less_ordered(v0.z, m.f64(kSteepBelow))) return;
      StackBuffer side(m, 12);
      store_vec3d(m, side, {v0.y, -v0.x, 0.0});
      call(m, vec3_normalize, Ptr(side));
      a = load_vec3d(m, side);
      b = {0, 0, 1.0};
      break;
    }
    default:
      // A sprite mode no shader parser makes: nothing to draw.
      return;
  }
  a = rounded({s * a.x, s * a.y, s * a.z});
  b = rounded({s * b.x, s * b.y, s * b.z});
  const Vec3d o = load_vec3d(m, record + 0xc);
  const Vec3d corners[4] = {rounded({o.x + h * b.x - w * a.x, o.y + h * b.y - w * a.y, o.z + h * b.z - w * a.z}),
                         rounded({o.x + h * b.x + w * a.x, o.y + h * b.y + w * a.y, o.z + h * b.z + w * a.z}),
                         rounded({o.x - h * b.x - w * a.x, o.y - h * b.y - w * a.y, o.z - h * b.z - w * a.z}),
                         rounded({o.x - h * b.x + w * a.x, o.y - h * b.y + w * a.y, o.z - h * b.z + w * a.z})};

  const i32 planes = 4 + m.i32(kViewExtraPlanes);
  for (i32 j = 0; j < planes; ++j) {
    const Ptr plane = kViewPlanes + 20 * u32(j);
    const Vec3d n = load_vec3d(m, plane);
    const double distance = m.f32(plane + 0xc);
    bool in_front = false;
    for (const Vec3d& c : corners) {
      if (greater_ordered((c.x * n.x + c.y * n.y) + c.z * n.z, distance)) {
        in_front = true;
        break;
      }
    }
    if (!in_front) return;
  }

  routines::call_direct(m, self, render_batch_ensure_room, 4, 6);
  const u32 v = m.u32(batch::kVertexCount), i = m.u32(batch::kIndexCount);
  const float st[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (u32 k = 0; k < 4; ++k) {
    m.set_u32(batch::kVertexColours + 4 * (v + k), m.u32(record + 0x40));
    m.set_f32(batch::kTexcoords + 16 * (v + k), st[k][0]);
    m.set_f32(batch::kTexcoords + 16 * (v + k) + 4, st[k][1]);
    store_vec3d(m, batch::kPositions + 16 * (v + k), corners[k]);
  }
  m.set_u32(batch::kHasVertexColours, 1);
  const u32 indexes[6] = {v + 2, v + 1, v, v + 2, v + 3, v + 1};
  for (u32 k = 0; k < 6; ++k) m.set_u32(batch::kIndexes + 4 * (i + k), indexes[k]);
  m.set_u8(batch::kSurfaceByte, m.u8(record + 0x44));
  m.set_u32(batch::kVertexCount, v + 4);
  m.set_u32(batch::kIndexCount, i + 6);
}

}  // namespace engine
