// The view set-up: the world's and the entities' orientation, points into
// clip space, the view volume with its fog, the projection, and the cull
// tests against the view volume.
#include <cmath>

#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/view_records.h"
#include "engine/utilities/math.h"
#include "engine/utilities/numbers.h"

namespace engine {

using namespace renderer;

namespace {

constexpr Address kFixedMatrix = 0x4f3fd8;
constexpr Address kFogPlaneFactor = kMinusOneF;
constexpr Address kFovToTangent = 0x4d57a0;      // double

constexpr u32 kGlFogEnd = 0x0B64, kGlFogColor = 0x0B66;

double f(const Machine& m, Address at) { return m.f32(at); }

Ptr view_plane(u32 j) { return kCurrentView + kViewPlanes + 20 * j; }

// Planes a cull test uses: the four sides and, when the view has one, the
// far fog plane. Any other count the client sent counts as one.
i32 cull_planes(const Machine& m) { return 4 + (m.i32(kCurrentView + ViewParameters::ExtraPlanes::offset) != 0 ? 1 : 0); }

bool cull_bypass(const Machine& m) { return cvar_int(m, cvar_word::kCullBypass) != 0; }

u32 sphere_code(const Machine& m, const double w[3], double radius, bool local_order) {
  u32 crossing = 0;
  const i32 n = cull_planes(m);
  for (i32 j = 0; j < n; ++j) {
    const Ptr p = view_plane(u32(j));
    const double nx = f(m, p), ny = f(m, p + 4), nz = f(m, p + 8), dist = f(m, p + 12);
    const double d = local_order ? ((ny * w[1] + nx * w[0]) + nz * w[2]) - dist
                                 : ((w[1] * ny + w[2] * nz) + w[0] * nx) - dist;
    if (d < -radius) return 2;
    if (d <= radius) crossing = 1;
  }
  return crossing;
}

}  // namespace

GUEST_CDECL(0x4628a0, render_set_world_orientation, void, ()) {
  const Ptr r = kCurrentOrientation, v = kCurrentView;
  for (u32 i = 0; i < 31; ++i) m.set_u32(r + 4 * i, 0);
  double o[3], a[3][3];
  for (u32 k = 0; k < 3; ++k) {
    o[k] = f(m, v + 4 * k);
    m.set_f32(r + 0x30 + 4 * k, m.f32(v + 4 * k));
    for (u32 i = 0; i < 3; ++i) a[i][k] = f(m, v + 0xc + 12 * i + 4 * k);
  }
  m.set_f32(r + 0x0c, 1.0f);
  m.set_f32(r + 0x1c, 1.0f);
  m.set_f32(r + 0x2c, 1.0f);

  float viewer[16] = {};
  for (u32 i = 0; i < 3; ++i)
    for (u32 k = 0; k < 3; ++k) viewer[4 * k + i] = float(a[i][k]);
  viewer[15] = 1.0f;
  viewer[12] = to_f32(-((a[0][2] * o[2] + a[0][1] * o[1]) + a[0][0] * o[0]));
  viewer[13] = to_f32(-((a[1][2] * o[2] + a[1][1] * o[1]) + a[1][0] * o[0]));
  viewer[14] = to_f32(-((a[2][0] * o[0] + a[2][1] * o[1]) + a[2][2] * o[2]));
  for (u32 i = 0; i < 4; ++i) {
    for (u32 j = 0; j < 4; ++j) {
      const double sum = ((double(viewer[4 * i + 2]) * f(m, kFixedMatrix + 4 * (8 + j)) +
                           double(viewer[4 * i + 1]) * f(m, kFixedMatrix + 4 * (4 + j))) +
                          double(viewer[4 * i]) * f(m, kFixedMatrix + 4 * j)) +
                         double(viewer[4 * i + 3]) * f(m, kFixedMatrix + 4 * (12 + j));
      m.set_f32(r + 0x3c + 4 * (4 * i + j), to_f32(sum));
    }
  }
  for (u32 i = 0; i < 31; ++i) m.set_u32(kCurrentWorldOrientation + 4 * i, m.u32(r + 4 * i));
}

GUEST_CDECL(0x4626a0, render_entity_orientation, void, (Ptr e, Ptr v, Ptr r)) {
  if (get(m, e, SceneEntityRecord::Type{}) != 0) {
    for (u32 i = 0; i < 31; ++i) m.set_u32(r + 4 * i, m.u32(v + 0x7c + 4 * i));
    return;
  }
  for (u32 k = 0; k < 3; ++k) m.set_f32(r + 4 * k, m.f32(e + 0x44 + 4 * k));
  for (u32 k = 0; k < 9; ++k) m.set_f32(r + 0xc + 4 * k, m.f32(e + 0x1c + 4 * k));
  double g[16] = {};
  for (u32 i = 0; i < 3; ++i) {
    for (u32 k = 0; k < 3; ++k) g[4 * i + k] = f(m, e + 0x1c + 12 * i + 4 * k);
    g[12 + i] = f(m, e + 0x44 + 4 * i);
  }
  g[15] = 1.0;
  const Ptr w = v + 0xb8;
  for (u32 i = 0; i < 4; ++i) {
    for (u32 j = 0; j < 4; ++j) {
      const double sum = ((g[4 * i + 2] * f(m, w + 4 * (8 + j)) + g[4 * i + 3] * f(m, w + 4 * (12 + j))) +
                          g[4 * i] * f(m, w + 4 * j)) +
                         g[4 * i + 1] * f(m, w + 4 * (4 + j));
      m.set_f32(r + 0x3c + 4 * (4 * i + j), to_f32(sum));
    }
  }
  double d[3];
  for (u32 k = 0; k < 3; ++k) d[k] = to_f32(f(m, v + 4 * k) - f(m, e + 0x44 + 4 * k));
  double s;
  if (get(m, e, SceneEntityRecord::AxisScaleFlag{}) == 0) {
    s = f(m, kOneF);
  } else {
    const double length = call(m, vec3_length, e + 0x1c);
    s = length == f(m, kZeroF) ? f(m, kZeroF) : m.f64(kOneD) / length;
  }
  const auto axis = [&](u32 i, u32 k) { return f(m, e + 0x1c + 12 * i + 4 * k); };
  m.set_f32(r + 0x30, to_f32(((axis(0, 2) * d[2] + axis(0, 0) * d[0]) + axis(0, 1) * d[1]) * s));
  m.set_f32(r + 0x34, to_f32(((axis(1, 0) * d[0] + axis(1, 1) * d[1]) + axis(1, 2) * d[2]) * s));
  m.set_f32(r + 0x38, to_f32(((axis(2, 0) * d[0] + axis(2, 1) * d[1]) + axis(2, 2) * d[2]) * s));
}

GUEST_CDECL(0x462620, render_transform_model_to_clip, void, (Ptr p, Ptr model, Ptr projection, Ptr eye, Ptr clip)) {
  const double x = f(m, p), y = f(m, p + 4), z = f(m, p + 8);
  for (u32 i = 0; i < 4; ++i) {
    const double value = ((f(m, model + 4 * (12 + i)) + y * f(m, model + 4 * (4 + i))) + z * f(m, model + 4 * (8 + i))) +
                         x * f(m, model + 4 * i);
    m.set_f32(eye + 4 * i, to_f32(value));
  }
  const double e0 = f(m, eye), e1 = f(m, eye + 4), e2 = f(m, eye + 8), e3 = f(m, eye + 12);
  for (u32 i = 0; i < 4; ++i) {
    const double value = ((e2 * f(m, projection + 4 * (8 + i)) + e3 * f(m, projection + 4 * (12 + i))) +
                          e0 * f(m, projection + 4 * i)) +
                         e1 * f(m, projection + 4 * (4 + i));
    m.set_f32(clip + 4 * i, to_f32(value));
  }
}

GUEST_CDECL(0x462c30, render_setup_view_volume, void, ()) {
  const Ptr v = kCurrentView;
  const auto axis = [&](u32 i, u32 k) { return f(m, v + 0xc + 12 * i + 4 * k); };
  const double factor = f(m, kViewAngleFactor), scale = m.f64(kViewAngleScale);

  // Side planes: s·a0 ± c·a_side, x of the first plane summed the other way round.
  const auto side_planes = [&](u32 first, u32 side, Address fov) {
    const double angle = (factor * f(m, v + fov)) * scale;
    const double s = to_f32(std::sin(angle)), c = std::cos(angle);
    const Ptr plus = view_plane(first), minus = view_plane(first + 1);
    m.set_f32(plus, to_f32(axis(side, 0) * c + s * axis(0, 0)));
    for (u32 k = 1; k < 3; ++k) m.set_f32(plus + 4 * k, to_f32(double(to_f32(s * axis(0, k))) + axis(side, k) * c));
    for (u32 k = 0; k < 3; ++k) m.set_f32(minus + 4 * k, to_f32(double(to_f32(s * axis(0, k))) + axis(side, k) * -c));
  };
  side_planes(0, 1, ViewParameters::FovX::offset);
  side_planes(2, 2, ViewParameters::FovY::offset);
  const double o[3] = {f(m, v), f(m, v + 4), f(m, v + 8)};
  for (u32 j = 0; j < 4; ++j) {
    const Ptr p = view_plane(j);
    m.set_u8(p + 16, 3);
    m.set_f32(p + 12, to_f32((f(m, p) * o[0] + f(m, p + 4) * o[1]) + f(m, p + 8) * o[2]));
    call(m, plane_compute_sign_bits, p);
  }
  if (m.u32(kNestedViewFlag) != 0) return;

  if (cvar_int(m, cvar_word::kFogOverride) != 0) {
    m.set_f32(v + ViewParameters::FogDistance::offset, cvar_float(m, cvar_word::kFogOverride));
    const Ptr colour = v + ViewParameters::FogColour::offset;
    call(m, crt_sscanf, cvar_string(m, cvar_word::kFogOverrideColour), kThreeNumbers, colour, colour + 4, colour + 8);
    m.set_u32(v + ViewParameters::FogPlaneSwitch::offset, cvar_int(m, cvar_word::kFogOverridePlane) == 0 ? 1 : 0);
  }
  const float distance = m.f32(v + ViewParameters::FogDistance::offset);
  if (distance == m.f32(kZeroF)) return;

  const float red = m.f32(v + 0x270), green = m.f32(v + 0x274), blue = m.f32(v + 0x278);
  m.set_f32(v + 0x200, distance);
  m.set_f32(v + 0x22c, red);
  m.set_f32(v + 0x230, green);
  m.set_f32(v + 0x234, blue);
  m.set_f32(v + 0x204, to_f32(f(m, kOneF) / distance));
  m.set_u32(v + 0x224, call(m, color_pack_rgb, red, green, blue));
  m.set_f32(v + 0x228, 1.0f);

  const Ptr far_plane = view_plane(4);
  const double k = f(m, kFogPlaneFactor), dist = distance;
  m.set_u8(far_plane + 16, 3);
  for (u32 c = 0; c < 3; ++c) m.set_f32(far_plane + 4 * c, to_f32(k * axis(0, c)));
  m.set_f32(far_plane + 12, to_f32((f(m, far_plane) * (o[0] + axis(0, 0) * dist) +
                                    f(m, far_plane + 4) * (o[1] + axis(0, 1) * dist)) +
                                   (k * axis(0, 2)) * (o[2] + axis(0, 2) * dist)));
  call(m, plane_compute_sign_bits, far_plane);

  const bool gl_fog = cvar_int(m, cvar_word::kNoGlFog) == 0;
  m.set_u32(v + ViewParameters::GlFogSwitch::offset, gl_fog ? 1 : 0);
  m.set_u32(v + ViewParameters::ExtraPlanes::offset, m.u32(v + ViewParameters::FogPlaneSwitch::offset));
  if (gl_fog) {
    call_gl(m, self, gl_call::glFogf, kGlFogEnd, distance);
    const StackBuffer colour(m, 16);
    const double scale_colour = f(m, images::kOverbrightScale);
    m.set_f32(colour, to_f32(red * scale_colour));
    m.set_f32(colour + 4, to_f32(green * scale_colour));
    m.set_f32(colour + 8, to_f32(blue * scale_colour));
    m.set_f32(colour + 12, 1.0f);
    call_gl(m, self, gl_call::glFogfv, kGlFogColor, colour.address());
  }
}

GUEST_CDECL(0x462a40, render_setup_projection, void, ()) {
  const Ptr v = kCurrentView;
  const double o[3] = {f(m, v), f(m, v + 4), f(m, v + 8)};
  double far_distance;
  if ((m.u8(kSceneFlags) & 1) != 0) {
    far_distance = 2048.0;
    m.set_f32(v + ViewParameters::FarDistance::offset, 2048.0f);
  } else {
    double largest = f(m, kZeroF);
    for (u32 i = 0; i < 8; ++i) {
      const double x = f(m, v + ((i & 1) ? 0x1e4 : 0x1f0));
      const double y = f(m, v + ((i & 2) ? 0x1e8 : 0x1f4));
      const double z = f(m, v + ((i & 4) ? 0x1ec : 0x1f8));
      const double dx = to_f32(x - o[0]), dy = to_f32(y - o[1]), dz = z - o[2];
      const double q = (dx * dx + dy * dy) + dz * dz;
      if (q > largest) largest = to_f32(q);
    }
    m.set_f32(v + ViewParameters::FarDistance::offset, to_f32(std::sqrt(largest)));
    far_distance = f(m, v + ViewParameters::FarDistance::offset);
  }
  const double near_distance = cvar_float(m, cvar_word::kNearDistance);
  const double t = m.f64(kFovToTangent);
  const double ymax = std::tan(f(m, kSceneFovY) * t) * near_distance, ymin = -ymax;
  const double height = to_f32(ymax - ymin);
  const double xmax = near_distance * std::tan(f(m, kSceneFovX) * t), xmin = -xmax;
  const double width = xmax - xmin;
  const double depth = to_f32(far_distance - near_distance);
  const double twice_near = to_f32(near_distance + near_distance);

  const Ptr p = v + ViewParameters::Projection::offset;
  for (u32 i = 0; i < 16; ++i) m.set_f32(p + 4 * i, 0.0f);
  m.set_f32(p + 4 * 11, -1.0f);
  m.set_f32(p + 4 * 0, to_f32((near_distance + near_distance) / width));
  m.set_f32(p + 4 * 8, to_f32((xmin + xmax) / width));
  m.set_f32(p + 4 * 5, to_f32(twice_near / height));
  m.set_f32(p + 4 * 9, to_f32((ymin + ymax) / height));
  m.set_f32(p + 4 * 10, to_f32(-(far_distance + near_distance) / depth));
  m.set_f32(p + 4 * 14, to_f32(((f(m, kProjectionFactor) * far_distance) * near_distance) / depth));
}

GUEST_CDECL(0x462250, render_cull_box, u32, (Ptr offset, Ptr box)) {
  if (cull_bypass(m)) return 1;
  const Ptr r = kCurrentOrientation;
  float corners[8][3];
  for (u32 i = 0; i < 8; ++i) {
    const double x = f(m, box + ((i & 1) ? 12 : 0)), y = f(m, box + ((i & 2) ? 16 : 4)), z = f(m, box + ((i & 4) ? 20 : 8));
    for (u32 k = 0; k < 3; ++k) {
      float acc = to_f32(f(m, offset + 4 * k) + f(m, r + 4 * k));
      acc = to_f32(acc + x * f(m, r + 0x0c + 4 * k));
      acc = to_f32(acc + y * f(m, r + 0x18 + 4 * k));
      acc = to_f32(acc + z * f(m, r + 0x24 + 4 * k));
      corners[i][k] = acc;
    }
  }
  u32 crossing = 0;
  const i32 n = cull_planes(m);
  for (i32 j = 0; j < n; ++j) {
    const Ptr p = view_plane(u32(j));
    const double nx = f(m, p), ny = f(m, p + 4), nz = f(m, p + 8), dist = f(m, p + 12);
    bool front = false, back = false;
    for (const auto& c : corners) {
      const double d = (double(c[1]) * ny + nx * c[0]) + nz * c[2];
      (d > dist ? front : back) = true;
    }
    if (!front) return 2;
    if (back) crossing = 1;
  }
  return crossing;
}

GUEST_CDECL(0x462440, render_cull_local_box, u32, (Ptr box)) { return call(m, render_cull_box, kCameraVector, box); }

GUEST_CDECL(0x462460, render_cull_local_sphere, u32, (Ptr centre, float radius)) {
  if (cull_bypass(m)) return 1;
  const Ptr r = kCurrentOrientation;
  const double x = f(m, centre), y = f(m, centre + 4), z = f(m, centre + 8);
  const auto a = [&](u32 axis, u32 k) { return f(m, r + 0x0c + 12 * axis + 4 * k); };
  const double w[3] = {
      to_f32(((y * a(1, 0) + x * a(0, 0)) + z * a(2, 0)) + f(m, r)),
      to_f32(((f(m, r + 4) + y * a(1, 1)) + z * a(2, 1)) + x * a(0, 1)),
      to_f32(((f(m, r + 8) + y * a(1, 2)) + z * a(2, 2)) + x * a(0, 2)),
  };
  return sphere_code(m, w, radius, true);
}

GUEST_CDECL(0x462580, render_cull_sphere, u32, (Ptr centre, float radius)) {
  if (cull_bypass(m)) return 1;
  const double w[3] = {f(m, centre), f(m, centre + 4), f(m, centre + 8)};
  return sphere_code(m, w, radius, false);
}

}  // namespace engine
