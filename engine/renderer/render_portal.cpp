// Mirror and portal views: the surface's plane, the camera entity that looks
// out of it, carrying the view through the pair of orientations, and the
// test whether the surface can be seen at all.
#include "engine/common/engine_routines.h"
#include "engine/common/image_data.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/render_surfaces.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/view_records.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;

namespace {

constexpr Address kCameraUpperBound = kAudibleRadiusFactor;
constexpr Address kCameraLowerBound = 0x4d5f04;
constexpr Address kNestedPortalText = 0x4f4074;
constexpr Address kUnexpectedSurfaceText = 0x4f4044;
constexpr u32 kCameraEntity = 7;
constexpr u32 kPlanarFace = 2, kTriangles = 4;

double f(const Machine& m, Address at) { return m.f32(at); }
double dot(const Machine& m, Ptr a, Ptr b) { return (f(m, a) * f(m, b) + f(m, a + 4) * f(m, b + 4)) + f(m, a + 8) * f(m, b + 8); }

// a camera axis = V − a surface or entity axis
void from_camera_vector(Machine& m, Ptr out, Ptr axis) {
  for (u32 k = 0; k < 3; ++k) m.set_f32(out + 4 * k, to_f32(f(m, kCameraVector + 4 * k) - f(m, axis + 4 * k)));
}

void copy_words(Machine& m, Ptr to, Ptr from, u32 words) {
  for (u32 i = 0; i < words; ++i) m.set_u32(to + 4 * i, m.u32(from + 4 * i));
}

// A vector given in the axes of `frame`, turned into world space.
void turn_by_axes(Machine& m, Ptr v, Ptr frame) {
  const double old[3] = {f(m, v), f(m, v + 4), f(m, v + 8)};
  for (u32 j = 0; j < 3; ++j)
    m.set_f32(v + 4 * j, to_f32((old[0] * f(m, frame + 0x0c + 4 * j) + old[1] * f(m, frame + 0x18 + 4 * j)) +
                                old[2] * f(m, frame + 0x24 + 4 * j)));
}

}  // namespace

GUEST_CDECL(0x463160, render_surface_plane, void, (Ptr surface, Ptr plane)) {
  const u32 kind = surface == 0 ? 0 : m.u32(surface);
  if (kind == kPlanarFace) {
    copy_words(m, plane, surface + 4, 5);
  } else if (kind == kTriangles) {
    const Ptr indexes = m.u32(surface + 0x38), vertices = m.u32(surface + 0x40);
    const StackBuffer buffer(m, 16);
    call(m, plane_from_points, buffer.address(), vertices + 44 * m.u32(indexes), vertices + 44 * m.u32(indexes + 4),
         vertices + 44 * m.u32(indexes + 8));
    copy_words(m, plane, buffer, 4);
  } else {
    for (u32 i = 0; i < 5; ++i) m.set_u32(plane + 4 * i, 0);
    m.set_f32(plane, 1.0f);
  }
}

GUEST_CDECL(0x463210, render_portal_orientations, u32,
            (Ptr entry, i32 entity, Ptr surface, Ptr camera, Ptr visibility_origin, Ptr mirror_flag)) {
  const StackBuffer plane(m, 20), turned(m, 20);
  call(m, render_surface_plane, m.u32(entry + 4), plane.address());
  copy_words(m, surface + 0x0c, plane, 3);
  call(m, vec3_any_perpendicular, surface + 0x18, surface + 0x0c);
  call(m, vec3_cross, surface + 0x0c, surface + 0x18, surface + 0x24);

  if (u32(entity) == kWorldEntity) {
    copy_words(m, turned, plane, 5);
  } else {
    const Ptr record = m.u32(kEntityArray) + 424 * u32(entity);
    m.set_i32(kEntityNumber, entity);
    m.set_u32(kCurrentEntity, record);
    call(m, render_entity_orientation, record, kCurrentView, kCurrentOrientation);
    const Ptr frame = kCurrentOrientation;
    copy_words(m, turned, plane, 3);
    turn_by_axes(m, turned, frame);
    m.set_f32(turned + 12, to_f32(f(m, plane + 12) + dot(m, turned, frame)));
    copy_words(m, surface + 0x0c, turned, 3);
    m.set_f32(plane + 12, to_f32(f(m, plane + 12) + dot(m, plane, frame)));
    turn_by_axes(m, surface + 0x18, frame);
    turn_by_axes(m, surface + 0x24, frame);
  }

  const i32 count = m.i32(kEntityCount);
  if (count <= 0) return 0;
  Ptr found = 0;
  for (i32 i = 0; i < count && found == 0; ++i) {
    const Ptr e = m.u32(kEntityArray) + 424 * u32(i);
    if (get(m, e, SceneEntityRecord::Type{}) != kCameraEntity) continue;
    const double d = dot(m, plane, e + 0x44) - f(m, plane + 12);
    if (d > f(m, kCameraUpperBound) || d < f(m, kCameraLowerBound)) continue;
    found = e;
  }
  if (found == 0) return 0;
  copy_words(m, visibility_origin, found + 0x98, 3);

  bool mirror = true;
  for (u32 k = 0; k < 3; ++k) mirror = mirror && m.f32(found + 0x98 + 4 * k) == m.f32(found + 0x44 + 4 * k);
  if (mirror) {
    for (u32 k = 0; k < 3; ++k) {
      const float point = to_f32(f(m, turned + 4 * k) * f(m, turned + 12));
      m.set_f32(surface + 4 * k, point);
      m.set_f32(camera + 4 * k, point);
    }
    from_camera_vector(m, camera + 0x0c, surface + 0x0c);
    copy_words(m, camera + 0x18, surface + 0x18, 6);
    m.set_u32(mirror_flag, 1);
    return 1;
  }
  const double along = dot(m, found + 0x44, turned) - f(m, turned + 12);
  for (u32 k = 0; k < 3; ++k)
    m.set_f32(surface + 4 * k, to_f32(f(m, found + 0x44 + 4 * k) - f(m, surface + 0x0c + 4 * k) * along));
  copy_words(m, camera, found + 0x98, 3);
  call(m, axis_copy, found + 0x1c, camera + 0x0c);
  from_camera_vector(m, camera + 0x0c, camera + 0x0c);
  from_camera_vector(m, camera + 0x18, camera + 0x18);
  m.set_u32(mirror_flag, 0);
  return 1;
}

GUEST_CDECL(0x463050, render_mirror_point, void, (Ptr point, Ptr from, Ptr to, Ptr out)) {
  const StackBuffer d(m, 12);
  for (u32 k = 0; k < 3; ++k) m.set_f32(d + 4 * k, to_f32(f(m, point + 4 * k) - f(m, from + 4 * k)));
  const double l[3] = {dot(m, d, from + 0x0c), dot(m, d, from + 0x18), dot(m, d, from + 0x24)};
  for (u32 j = 0; j < 3; ++j) {
    double s = f(m, kZeroF) + l[0] * f(m, to + 0x0c + 4 * j);
    s = s + l[1] * f(m, to + 0x18 + 4 * j);
    s = s + l[2] * f(m, to + 0x24 + 4 * j);
    m.set_f32(out + 4 * j, to_f32(f(m, to + 4 * j) + s));
  }
}

GUEST_CDECL(0x4630f0, render_mirror_vector, void, (Ptr vector, Ptr from, Ptr to, Ptr out)) {
  for (u32 j = 0; j < 3; ++j) m.set_u32(out + 4 * j, 0);
  for (u32 i = 0; i < 3; ++i) {
    const double along = dot(m, vector, from + kAxisOffset[i]);
    for (u32 j = 0; j < 3; ++j) m.set_f32(out + 4 * j, to_f32(f(m, out + 4 * j) + along * f(m, to + kAxisOffset[i] + 4 * j)));
  }
}

GUEST_CDECL(0x4638e0, render_mirror_view, u32, (Ptr entry, i32 entity)) {
  if (m.u32(kCurrentView + ViewParameters::PortalFlag::offset) != 0) {
    renderer_print(m, self, 1, kNestedPortalText);
    return 0;
  }
  if (cvar_int(m, cvar_word::kNoPortals2) != 0 || cvar_int(m, cvar_word::kSkyOff) != 0) return 0;
  const u32 key = m.u32(entry);
  if (routines::call_dispatched(m, self, render_portal_surface_offscreen, m.u32(entry + 4),
                                m.u32(kSortedShaders + 4 * (key >> 22)), i32((key >> 12) & 0x3ff)) != 0)
    return 0;

  const StackBuffer old_view(m, 640), new_view(m, 640), surface(m, 48), camera(m, 48);
  copy_words(m, old_view, kCurrentView, 160);
  copy_words(m, new_view, kCurrentView, 160);
  set(m, new_view.address(), ViewParameters::PortalFlag{}, 1u);
  if (call(m, render_portal_orientations, entry, entity, surface.address(), camera.address(), new_view + 0xf8,
           new_view + 0x108) == 0)
    return 0;
  m.set_u32(kPortalViewFlag, 1);
  call(m, render_mirror_point, old_view.address(), surface.address(), camera.address(), new_view.address());
  from_camera_vector(m, new_view + 0x114, camera + 0x0c);
  m.set_f32(new_view + 0x120, to_f32(dot(m, new_view + 0x114, camera)));
  for (const u32 axis : kAxisOffset)
    call(m, render_mirror_vector, old_view + axis, surface.address(), camera.address(), new_view + axis);
  if (get(m, new_view.address(), ViewParameters::ViewportWidth{}) > 0 &&
      get(m, new_view.address(), ViewParameters::ViewportHeight{}) > 0)
    draw_view_steps(m, self, new_view);
  copy_words(m, kCurrentView, old_view, 160);
  return 1;
}

GUEST_CDECL(0x463670, render_portal_surface_offscreen, u32, (Ptr surface, Ptr shader, i32 entity)) {
  if (m.u32(surface) != kPlanarFace) {
    renderer_print(m, self, 3, kUnexpectedSurfaceText);
    return 0;
  }
  const StackBuffer frame(m, 124), eye(m, 16), clip(m, 16), offset(m, 12);
  if (u32(entity) == kWorldEntity) {
    copy_words(m, frame, kCurrentWorldOrientation, 31);
  } else {
    call(m, render_entity_orientation, m.u32(kEntityArray) + 424 * u32(entity), kCurrentView, frame.address());
  }
  const i32 points = m.i32(surface + 0x20);
  if (points <= 0) return 1;
  u32 all_bits = 0xffffffffu;
  for (i32 i = 0; i < points; ++i) {
    call(m, render_transform_model_to_clip, surface + 0x2c + 32 * u32(i), frame + 0x3c,
         kCurrentView + ViewParameters::Projection::offset, eye.address(), clip.address());
    const double w = f(m, clip + 12);
    u32 bits = 0;
    for (u32 j = 0; j < 3; ++j) {
      const double c = f(m, clip + 4 * j);
      if (c >= w) {
        bits |= 1u << (2 * j);
      } else if (c <= -w) {
        bits |= 1u << (2 * j + 1);
      }
    }
    all_bits &= bits;
  }
  if (all_bits != 0) return 1;

  const double limit = get(m, shader, ShaderRecord::DistanceRange{});
  const bool limit_on = limit > f(m, kZeroF);
  const i32 index_count = m.i32(surface + 0x24);
  const Ptr indexes = surface + m.u32(surface + 0x28);
  i32 facing = index_count / 3;
  float nearest = 100000.0f;
  for (i32 p = 0; p < index_count; p += 3) {
    const Ptr position = surface + 0x2c + 32 * m.u32(indexes + 4 * u32(p));
    for (u32 k = 0; k < 3; ++k) m.set_f32(offset + 4 * k, to_f32(f(m, position + 4 * k) - f(m, frame + 0x30 + 4 * k)));
    if (limit_on) {
      const double length = call(m, vec3_length, offset.address());
      if (length < nearest) nearest = to_f32(length);
    }
    if (dot(m, surface + 4, offset) >= f(m, kZeroF)) --facing;
  }
  if (facing == 0) return 1;
  if (!limit_on) return 0;
  return nearest > limit ? 1 : 0;
}

}  // namespace engine
