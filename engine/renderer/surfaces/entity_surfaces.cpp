// Entities drawn without a model: sprites as viewer-facing quads, beams as
// red tubes, ring trails as chains of square rings, flat and crossed bands,
// and an axis marker for any other kind.
#include <cmath>

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/surfaces/surfaces.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::surfaces;
namespace batch = renderer::backend::batch;

namespace {

constexpr Address kKindTable = 0x491740;
constexpr Address kSpriteEntry = 0x4914be, kBeamEntry = 0x491668, kFlatBeamEntry = 0x491671;
constexpr Address kRingTrailEntry = 0x49167a, kCrossedBeamEntry = 0x491683;
constexpr Address kTubeRadius = kLightSortLimit;  // one float of the image serves both
constexpr Address kTubeStep = 0x4d6068;   // double, degrees
constexpr Address kRingCorner = kSubdivisionScale;  // one float of the image serves both
constexpr Address kRingSegmentVariable = 0xd3e52c;
constexpr Address kRingWidthVariable = 0xd3e43c;
constexpr Address kBandWidthVariable = 0xd3e448;
constexpr Address kBandRepeat = 0x4d5798;
constexpr Address kBandShade = kQuarterD;
constexpr u32 kGlLines = 1, kGlTriangleStrip = 5;
constexpr u32 kOrigin = 0x44, kSecondPoint = 0x98, kColour = 0xb8, kRadius = 0x164, kRotation = 0x168;

Vec3d sub(Vec3d a, Vec3d b) { return rounded({a.x - b.x, a.y - b.y, a.z - b.z}); }

}  // namespace

GUEST_CDECL(0x4914a0, render_tess_entity, void, (Ptr)) {
  const Ptr e = m.u32(kBackendEntity);
  const u32 k = u32(m.i32(e) - 2);
  if (k > 4) {
    routines::call_routine<u32>(m, self, kBindTexture, m.u32(kWhiteImage));
    call_gl(m, self, gl_call::glLineWidth, 3.0f);
    call_gl(m, self, gl_call::glBegin, kGlLines);
    const float axes[3][3] = {{16, 0, 0}, {0, 16, 0}, {0, 0, 16}};
    for (u32 i = 0; i < 3; ++i) {
      call_gl(m, self, gl_call::glColor3f, i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f);
      call_gl(m, self, gl_call::glVertex3f, 0.0f, 0.0f, 0.0f);
      call_gl(m, self, gl_call::glVertex3f, axes[i][0], axes[i][1], axes[i][2]);
    }
    call_gl(m, self, gl_call::glEnd);
    call_gl(m, self, gl_call::glLineWidth, 1.0f);
    return;
  }
  const Address entry = m.u32(kKindTable + 4 * k);
  switch (entry) {
    case kBeamEntry:
      return call(m, render_draw_beam);
    case kFlatBeamEntry:
      return call(m, render_tess_flat_beam);
    case kRingTrailEntry:
      return call(m, render_tess_ring_trail);
    case kCrossedBeamEntry:
      return call(m, render_tess_crossed_beam);
    case kSpriteEntry:
      break;
    default:
      call_address<Cdecl>(m, entry);
      return;
  }
  const double r = m.f32(e + kRadius), rotation = m.f32(e + kRotation);
  const Vec3d a1 = load_vec3d(m, kBackendView + 0x18), a2 = load_vec3d(m, kBackendView + 0x24);
  Vec3d left, up;
  if (rotation == double(m.f32(kZeroF))) {
    left = rounded({r * a1.x, r * a1.y, r * a1.z});
    up = rounded({r * a2.x, r * a2.y, r * a2.z});
  } else {
    const double angle = rotation * m.f64(kDegreesToRadiansD);
    const double rc = r * std::cos(angle), rs = r * std::sin(angle);
    left = rounded({rc * a1.x - rs * a2.x, rc * a1.y - rs * a2.y, rc * a1.z - rs * a2.z});
    up = rounded({rc * a2.x + rs * a1.x, rc * a2.y + rs * a1.y, rc * a2.z + rs * a1.z});
  }
  if (m.u32(backend::kBackEndViewMirrored) != 0) left = sub(load_vec3d(m, kOriginVector), left);
  StackBuffer vectors(m, 24);
  store_vec3d(m, vectors, left);
  store_vec3d(m, Ptr(vectors) + 12, up);
  call(m, render_batch_add_quad, e + kOrigin, Ptr(vectors), Ptr(vectors) + 12, e + kColour, 0.0f, 0.0f, 1.0f, 1.0f);
}

GUEST_CDECL(0x48fe40, render_draw_beam, void, ()) {
  const Ptr e = m.u32(kBackendEntity);
  StackBuffer buffers(m, 24 + 12 * 12);
  const Ptr unit = buffers, side = Ptr(buffers) + 12, points = Ptr(buffers) + 24;
  const Vec3d d = sub(load_vec3d(m, e + kSecondPoint), load_vec3d(m, e + kOrigin));
  store_vec3d(m, unit, d);
  if (call(m, vec3_normalize, Ptr(unit)) == double(m.f32(kZeroF))) return;
  call(m, vec3_any_perpendicular, Ptr(side), Ptr(unit));
  const double radius = m.f32(kTubeRadius);
  const Vec3d p = load_vec3d(m, side);
  store_vec3d(m, side, {p.x * radius, p.y * radius, p.z * radius});
  for (u32 i = 0; i < 6; ++i) {
    const Ptr a = points + 24 * i;
    call(m, vec3_rotate_around_vector, a, Ptr(unit), Ptr(side), to_f32(i * m.f64(kTubeStep)));
    const Vec3d av = load_vec3d(m, a);
    store_vec3d(m, a + 12, {av.x + d.x, av.y + d.y, av.z + d.z});
  }
  routines::call_routine<u32>(m, self, kBindTexture, m.u32(kWhiteImage));
  routines::call_routine<u32>(m, self, kApplyStateBits, 0x22u);
  call_gl(m, self, gl_call::glColor3f, 1.0f, 0.0f, 0.0f);
  call_gl(m, self, gl_call::glBegin, kGlTriangleStrip);
  for (u32 i = 0; i <= 6; ++i) {
    call_gl(m, self, gl_call::glVertex3fv, points + 24 * (i % 6));
    call_gl(m, self, gl_call::glVertex3fv, points + 24 * (i % 6) + 12);
  }
  call_gl(m, self, gl_call::glEnd);
}

GUEST_CDECL(0x48ffe0, render_tess_ring_trail, void, ()) {
  const Ptr e = m.u32(kBackendEntity);
  StackBuffer buffers(m, 36);
  const Ptr dir = buffers, right = Ptr(buffers) + 12, upward = Ptr(buffers) + 24;
  const Vec3d end = load_vec3d(m, e + kSecondPoint);
  store_vec3d(m, dir, sub(load_vec3d(m, e + kOrigin), end));
  const i32 length = ftol(call(m, vec3_normalize, Ptr(dir)));
  call(m, vec3_make_right_up, Ptr(dir), Ptr(right), Ptr(upward));
  const double segment = m.f32(m.u32(kRingSegmentVariable) + 0x1c);
  i32 count = ftol(double(length) / segment);
  if (count <= 0) count = 1;
  const Vec3d d = load_vec3d(m, dir), r = load_vec3d(m, right), w = load_vec3d(m, upward);
  const Vec3d step = rounded({d.x * segment, d.y * segment, d.z * segment});
  const double width = m.i32(m.u32(kRingWidthVariable) + 0x20);
  const i32 rings = count > 1 ? count - 1 : count;
  const double c = m.f32(kRingCorner);
  Vec3d corner[4];
  for (u32 k = 0; k < 4; ++k) {
    const double a = (45.0 + 90.0 * k) * m.f64(kRingDegrees) * m.f64(kRingRadians);
    const double ca = std::cos(a), sa = std::sin(a);
    corner[k] = rounded({end.x + c * width * (ca * r.x + sa * w.x), end.y + c * width * (ca * r.y + sa * w.y),
                      end.z + c * width * (ca * r.z + sa * w.z)});
    if (rings > 1) corner[k] = rounded({corner[k].x + step.x, corner[k].y + step.y, corner[k].z + step.z});
  }
  const u32 rgb[3] = {m.u8(e + kColour), m.u8(e + kColour + 1), m.u8(e + kColour + 2)};
  for (i32 ring = 0; ring < rings; ++ring) {
    ensure_room(m, self, 4, 6, false);
    const u32 first = m.u32(batch::kVertexCount);
    for (u32 k = 0; k < 4; ++k) {
      const u32 v = m.u32(batch::kVertexCount);
      store_vec3d(m, batch::kPositions + 16 * v, corner[k]);
      m.set_f32(batch::kTexcoords + 16 * v, k <= 1 ? 1.0f : 0.0f);
      m.set_f32(batch::kTexcoords + 16 * v + 4, k == 1 || k == 2 ? 1.0f : 0.0f);
      for (u32 ch = 0; ch < 3; ++ch) m.set_u8(batch::kVertexColours + 4 * v + ch, u8(rgb[ch]));
      m.set_u32(batch::kVertexCount, v + 1);
      m.set_u32(batch::kHasVertexColours, 1);
      corner[k] = rounded({corner[k].x + step.x, corner[k].y + step.y, corner[k].z + step.z});
    }
    const u32 at = m.u32(batch::kIndexCount);
    const u32 quad[6] = {first, first + 1, first + 3, first + 3, first + 1, first + 2};
    for (u32 k = 0; k < 6; ++k) m.set_u32(batch::kIndexes + 4 * (at + k), quad[k]);
    m.set_u32(batch::kIndexCount, at + 6);
  }
}

GUEST_CDECL(0x4904d0, render_tess_beam_band, void, (Ptr start, Ptr end, Ptr side, float length, float half_width)) {
  // Each band keeps to the batch's limits.
  ensure_room(m, self, 4, 6, false);
  const Ptr e = m.u32(kBackendEntity);
  const Vec3d p = load_vec3d(m, start), q = load_vec3d(m, end), n = load_vec3d(m, side);
  const double w = half_width, s_end = to_f32(double(length) * m.f32(kBandRepeat));
  const Vec3d positions[4] = {{p.x + w * n.x, p.y + w * n.y, p.z + w * n.z},
                           {p.x - w * n.x, p.y - w * n.y, p.z - w * n.z},
                           {q.x + w * n.x, q.y + w * n.y, q.z + w * n.z},
                           {q.x - w * n.x, q.y - w * n.y, q.z - w * n.z}};
  const float st[4][2] = {{0, 0}, {0, 1}, {float(s_end), 0}, {float(s_end), 1}};
  const double shade = m.f64(kBandShade);
  const u32 v0 = m.u32(batch::kVertexCount), i0 = m.u32(batch::kIndexCount);
  for (u32 k = 0; k < 4; ++k) {
    const u32 v = v0 + k;
    store_vec3d(m, batch::kPositions + 16 * v, positions[k]);
    m.set_f32(batch::kTexcoords + 16 * v, st[k][0]);
    m.set_f32(batch::kTexcoords + 16 * v + 4, st[k][1]);
    for (u32 ch = 0; ch < 3; ++ch) {
      const u8 byte = m.u8(e + kColour + ch);
      m.set_u8(batch::kVertexColours + 4 * v + ch, k == 0 ? u8(ftol(byte * shade)) : byte);
    }
    m.set_u32(batch::kVertexCount, v + 1);
  }
  const u32 indexes[6] = {v0, v0 + 1, v0 + 2, v0 + 2, v0 + 1, v0 + 3};
  for (u32 k = 0; k < 6; ++k) {
    m.set_u32(batch::kIndexes + 4 * (i0 + k), indexes[k]);
    m.set_u32(batch::kIndexCount, i0 + k + 1);
  }
  m.set_u32(batch::kHasVertexColours, 1);
}

namespace {

// The unit side vector of a band between `from` and `to` that faces the
// viewer, into `side`.
template <Address Caller>
void band_side(Machine& m, Vec3d from, Vec3d to, Ptr side) {
  StackBuffer buffers(m, 24);
  const Ptr a = buffers, b = Ptr(buffers) + 12;
  const Vec3d eye = load_vec3d(m, kBackendView);
  store_vec3d(m, a, sub(from, eye));
  routines::call_direct(m, Caller, vec3_normalize, a);
  store_vec3d(m, b, sub(to, eye));
  routines::call_direct(m, Caller, vec3_normalize, b);
  routines::call_direct(m, Caller, vec3_cross, a, b, side);
  routines::call_direct(m, Caller, vec3_normalize, side);
}

}  // namespace

GUEST_CDECL(0x4903a0, render_tess_flat_beam, void, ()) {
  const Ptr e = m.u32(kBackendEntity);
  StackBuffer buffers(m, 24);
  const Ptr dir = buffers, side = Ptr(buffers) + 12;
  const Vec3d origin = load_vec3d(m, e + kOrigin), second = load_vec3d(m, e + kSecondPoint);
  store_vec3d(m, dir, sub(origin, second));
  const i32 length = ftol(call(m, vec3_normalize, Ptr(dir)));
  band_side<self>(m, second, origin, side);
  const float width = float(m.i32(m.u32(kBandWidthVariable) + 0x20));
  call(m, render_tess_beam_band, e + kSecondPoint, e + kOrigin, Ptr(side), float(length), width);
}

GUEST_CDECL(0x490860, render_tess_crossed_beam, void, ()) {
  const Ptr e = m.u32(kBackendEntity);
  StackBuffer buffers(m, 36);
  const Ptr dir = buffers, side = Ptr(buffers) + 12, turned = Ptr(buffers) + 24;
  const Vec3d origin = load_vec3d(m, e + kOrigin), second = load_vec3d(m, e + kSecondPoint);
  store_vec3d(m, dir, sub(second, origin));
  const i32 length = ftol(call(m, vec3_normalize, Ptr(dir)));
  band_side<self>(m, origin, second, side);
  for (u32 i = 0; i < 4; ++i) {
    call(m, render_tess_beam_band, e + kOrigin, e + kSecondPoint, Ptr(side), float(length), 8.0f);
    call(m, vec3_rotate_around_vector, Ptr(turned), Ptr(dir), Ptr(side), 45.0f);
    for (u32 k = 0; k < 3; ++k) m.set_u32(side + 4 * k, m.u32(turned + 4 * k));
  }
}

}  // namespace engine
