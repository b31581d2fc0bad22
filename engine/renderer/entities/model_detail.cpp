// What the model paths ask of a bounding sphere: its size on screen, the
// detail fraction it earns, the fog volume it lies in; the culling of a
// model by two animation frames; and the triangles a detail fraction keeps.
#include <algorithm>
#include <array>

#include "engine/common/engine_routines.h"
#include "engine/models/model_files.h"
#include "engine/renderer/entities/entities.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/view_records.h"
#include "engine/renderer/world/visibility.h"
#include "engine/renderer/world/world.h"

namespace engine {

using namespace renderer::entities;
namespace stat = renderer::world::stat;
using renderer::world::count;

namespace {

using renderer::kSceneFlags;
using renderer::world::kCurrentWorld;
constexpr u32 kVertexMapSize = 1200;

double low_clamp(const Machine& m) { return m.f32(kLowClamp); }
double high_clamp(const Machine& m) { return m.f32(kHighClamp); }

// The detail-scale variable, no higher than its cap.
double capped_lod_scale(const Machine& m) {
  const float scale = renderer::cvar_float(m, entity_cvar::kLodScale), cap = m.f32(kLodScaleCap);
  return greater_ordered(scale, cap) ? cap : scale;
}

double clamp_fraction(const Machine& m, double f) {
  if (less_ordered(f, low_clamp(m))) return low_clamp(m);
  if (greater_ordered(f, high_clamp(m))) return high_clamp(m);
  return f;
}

struct SurfaceLayout {
  u32 triangles, vertexes, minimum, triangle_offset, collapse_offset, next;
};
constexpr SurfaceLayout kSkeletalLayout{0x44, 0x48, 0x4c, 0x50, 0x58, 0x5c};
constexpr SurfaceLayout kAnimatedLayout{0x50, 0x48, 0x4c, 0x54, 0x58, 0x64};

}  // namespace

namespace renderer::entities {

i32 cull_two_frames(Machine& m, Address caller, Ptr e, Ptr a, Ptr b, u32 radius_at) {
  const double s = m.f32(kModelScale);
  const auto sphere = [&](Ptr frame) {
    return i32(routines::call_dispatched(m, caller, render_cull_local_sphere, kModelOffset,
                                         to_f32(double(m.f32(frame + radius_at)) * s)));
  };
  if (m.i32(e + entity::kNoSphereTest) == 0) {
    const i32 ra = sphere(a);
    const i32 rb = a == b ? ra : sphere(b);
    if (ra == rb) {
      if (ra == 2) {
        count(m, stat::kModelSphereOut);
        return 2;
      }
      if (ra == 0) {
        count(m, stat::kModelSphereIn);
        return 0;
      }
      if (ra == 1 || a != b) count(m, stat::kModelSphereClip);
    }
  }
  float movement[3] = {0, 0, 0};
  if ((m.u32(m.u32(renderer::kCurrentEntity) + entity::kFlags) & kMotionBox) != 0)
    for (u32 k = 0; k < 3; ++k)
      movement[k] = to_f32(double(m.f32(e + entity::kOrigin + 4 * k)) - m.f32(e + entity::kOldOrigin + 4 * k));
  const StackBuffer box(m, 24);
  for (u32 k = 0; k < 3; ++k) {
    const double o = m.f32(kModelOffset + 4 * k);
    float lo = to_f32(o + s * m.f32(a + 4 * k)), hi = to_f32(o + s * m.f32(a + 0x0c + 4 * k));
    if (a != b) {
      lo = std::min(lo, to_f32(o + s * m.f32(b + 4 * k)));
      hi = std::max(hi, to_f32(o + s * m.f32(b + 0x0c + 4 * k)));
    }
    if (greater_ordered(movement[k], low_clamp(m)))
      hi = to_f32(double(hi) + movement[k]);
    else
      lo = to_f32(double(lo) + movement[k]);
    m.set_f32(box + 4 * k, lo);
    m.set_f32(box + 12 + 4 * k, hi);
  }
  const u32 result = routines::call_dispatched(m, caller, render_cull_local_box, box.address());
  if (result == 0) {
    count(m, stat::kModelBoxIn);
    return 0;
  }
  if (result == 1) {
    count(m, stat::kModelBoxClip);
    return 1;
  }
  count(m, stat::kModelBoxOut);
  return 2;
}

}  // namespace renderer::entities

GUEST_CDECL(0x486aa0, render_projected_sphere_size, double, (float radius, Ptr centre)) {
  const Ptr v = renderer::kCurrentView;
  const auto dot = [&](Ptr p) {
    return (double(m.f32(p)) * m.f32(v + 0x0c) + double(m.f32(p + 4)) * m.f32(v + 0x10)) +
           double(m.f32(p + 8)) * m.f32(v + 0x14);
  };
  const double dist = dot(centre) - dot(v);
  if (!greater_ordered(dist, low_clamp(m))) return low_clamp(m);
  const Ptr p = v + renderer::ViewParameters::Projection::offset;
  const auto e = [&](u32 i) { return double(m.f32(p + 4 * i)); };
  const double y = std::fabs(double(radius)), z = -double(to_f32(dist));
  const double a = (y * e(5) + z * e(9)) + e(13);
  const double w = (y * e(7) + z * e(11)) + e(15);
  const double s = a / w;
  return greater_ordered(s, high_clamp(m)) ? high_clamp(m) : s;
}

GUEST_CDECL(0x487090, render_lod_fraction, double, (Ptr centre, float radius, float scale, float bias)) {
  const double s = call(m, render_projected_sphere_size, radius, centre);
  const double f = equal_or_unordered(s, low_clamp(m)) ? high_clamp(m) : s * capped_lod_scale(m) * scale;
  return clamp_fraction(m, f - (double(renderer::cvar_float(m, entity_cvar::kLodBias)) + bias));
}

GUEST_CDECL(0x487120, render_sphere_fog_number, i32, (Ptr centre, float radius)) {
  if ((m.u8(kSceneFlags) & 1) != 0) return 0;
  if (m.i32(m.u32(kCurrentWorld) + 0xb4) <= 1) return 0;
  if (m.i32(kSpecialViewActive) != 0) return 0;
  const float half = to_f32(double(radius) * m.f32(kFogRadiusFactor));
  const float c[3] = {m.f32(centre), m.f32(centre + 4), to_f32(double(m.f32(centre + 8)) + half)};
  return renderer::world::fog_volume_around(m, c, half);
}

GUEST_CDECL(0x489900, render_cull_anim_frames, i32, (Ptr definition, Ptr e, Ptr a, Ptr b)) {
  (void)definition;
  return cull_two_frames(m, self, e, a, b, 0x18);
}

GUEST_CDECL(0x48a500, render_lod_triangle_counts, void, (Ptr e, float fraction, Ptr kept, Ptr total, i32 skeleton)) {
  m.set_i32(kept, 0);
  m.set_i32(total, 0);
  const Ptr definition = m.u32(m.u32(renderer::kCurrentEntity) + entity::kDefinition);
  Ptr block;
  SurfaceLayout layout;
  if (skeleton != 0) {
    const Ptr header = routines::call_dispatched(m, self, skeleton_get_header, m.i32(definition + definition::kSkeleton));
    block = header + m.u32(header + 0x54);
    layout = kSkeletalLayout;
  } else {
    const i32 a = m.i32(e + entity::kAnimation);
    const Ptr animation = definition + m.u32(definition + definition::kAnimations + 4 * u32(a));
    const Ptr header =
        routines::call_dispatched(m, self, anim_cache_get_header, m.i32(animation + definition::kAnimationCache));
    block = header + m.u32(header + 0x68);
    layout = kAnimatedLayout;
  }
  std::array<i32, kVertexMapSize> map{};
  const i32 surfaces = m.i32(definition + definition::kSurfaceCount);
  for (i32 s = 0; s < surfaces; ++s) {
    const i32 vertexes = m.i32(block + layout.vertexes);
    i32 n = ftol(double(fraction) * vertexes);
    const i32 minimum = m.i32(block + layout.minimum);
    if (n < minimum) n = minimum > 0 ? minimum : 0;
    if (n > vertexes) n = vertexes;
    // A surface beyond the map's room keeps every vertex.
    const i32 mapped = std::min<i32>(vertexes, i32(kVertexMapSize));
    if (vertexes > i32(kVertexMapSize)) n = mapped;
    const Ptr collapse = block + m.u32(block + layout.collapse_offset);
    for (i32 j = 0; j < mapped; ++j) {
      const i32 target = j < n ? j : m.i32(collapse + 4 * u32(j));
      map[u32(j)] = (j >= n && target >= 0 && target < j) ? map[u32(target)] : j;
    }
    const auto mapped_vertex = [&](i32 v) { return v >= 0 && v < mapped ? map[u32(v)] : v; };
    const i32 triangles = m.i32(block + layout.triangles);
    m.set_i32(total, m.i32(total) + triangles);
    const Ptr corners = block + m.u32(block + layout.triangle_offset);
    for (i32 t = 0; t < triangles; ++t) {
      const Ptr c = corners + 12 * u32(t);
      const i32 a = mapped_vertex(m.i32(c)), b = mapped_vertex(m.i32(c + 4)), d = mapped_vertex(m.i32(c + 8));
      if (a != b && b != d && d != a) m.set_i32(kept, m.i32(kept) + 1);
    }
    block += m.u32(block + layout.next);
  }
}

}  // namespace engine
