// Marks on the world: a small polygon pushed along a direction is projected
// onto the faces of the brushes near its path and clipped to each brush.
#include "engine/collision/internal.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace collision_detail;

namespace {

constexpr i32 kMaxDecalBrushes = 32;
constexpr i32 kDecalPolygonPoints = 16;
constexpr i32 kMaxChopInput = 14;
constexpr i32 kSkippedSurfaceFlags = 0x30;
constexpr float kInsideBrushEpsilon = 0.5f;

enum Side { kFront = 0, kBack = 1, kOn = 2 };

}  // namespace

GUEST_CDECL(0x426e00, collision_chop_polygon, void,
            (i32 count, Ptr in, Ptr out_count, Ptr out, Ptr normal, float dist, float epsilon)) {
  if (count >= kMaxChopInput) {
    m.set_i32(out_count, 0);
    return;
  }
  float dists[kMaxChopInput + 1];
  int sides[kMaxChopInput + 1];
  int counts[3] = {0, 0, 0};
  auto point = [&](i32 i) { return in + 12 * u32(i); };
  for (i32 i = 0; i < count; ++i) {
    dists[i] = to_f32(dot(m, normal, point(i)) - double(dist));
    sides[i] = greater_ordered(dists[i], epsilon) ? kFront : less_ordered(dists[i], -double(epsilon)) ? kBack : kOn;
    ++counts[sides[i]];
  }
  if (count > 0) {
    sides[count] = sides[0];
    dists[count] = dists[0];
  }
  m.set_i32(out_count, 0);
  if (counts[kFront] == 0) return;
  if (counts[kBack] == 0) {
    m.set_i32(out_count, count);
    copy_bytes(m, out, in, 12 * u32(count));
    return;
  }
  // The output buffer holds 16 points; only an input that is not convex
  // could cross the plane often enough to need more.
  i32 written = 0;
  auto append = [&](double x, double y, double z) {
    if (written == kDecalPolygonPoints) return;
    store3(m, out + 12 * u32(written), x, y, z);
    ++written;
  };
  auto copy_point = [&](i32 i) { append(component(m, point(i), 0), component(m, point(i), 1), component(m, point(i), 2)); };
  for (i32 i = 0; i < count; ++i) {
    if (sides[i] == kOn) {
      copy_point(i);
      continue;
    }
    if (sides[i] == kFront) copy_point(i);
    if (sides[i + 1] == kOn || sides[i + 1] == sides[i]) continue;
    const Ptr p1 = point(i), p2 = point((i + 1) % count);
    const double span = double(dists[i]) - double(dists[i + 1]);
    const double s = span == double(m.f32(kZeroF)) ? 0.0 : double(dists[i]) / span;
    append(component(m, p1, 0) + s * (component(m, p2, 0) - component(m, p1, 0)),
           component(m, p1, 1) + s * (component(m, p2, 1) - component(m, p1, 1)),
           component(m, p1, 2) + s * (component(m, p2, 2) - component(m, p1, 2)));
  }
  m.set_i32(out_count, written);
}

GUEST_CDECL(0x426a90, collision_clip_decal, i32,
            (i32 point_count, Ptr points, Ptr projection, i32 max_points, Ptr point_buffer, i32 max_fragments,
             Ptr fragment_buffer)) {
  // The polygon buffers hold 16 points; callers pass 4.
  if (point_count > kDecalPolygonPoints) return 0;
  StackBuffer locals(m, 12 + 24 + 12 + 12 + 4 + 4 * kMaxDecalBrushes + 2 * 12 * kDecalPolygonPoints);
  const Ptr direction = locals, mins = locals + 12, maxs = locals + 24, moved = locals + 36, reversed = locals + 48,
            count_word = locals + 60, brushes = locals + 64, polygons = brushes + 4 * kMaxDecalBrushes;
  const Ptr buffers[2] = {polygons, polygons + 12 * kDecalPolygonPoints};

  const double length = call(m, vec3_normalize_to, projection, Ptr(direction));
  for (u32 k = 0; k < 3; ++k) {
    m.set_u32(mins + 4 * k, kEmptyBoundsMin);
    m.set_u32(maxs + 4 * k, kEmptyBoundsMax);
  }
  for (i32 i = 0; i < point_count; ++i) {
    const Ptr p = points + 12 * u32(i);
    call(m, bounds_extend, p, Ptr(mins), Ptr(maxs));
    for (u32 k = 0; k < 3; ++k) m.set_f32(moved + 4 * k, to_f32(component(m, p, k) + component(m, projection, k)));
    call(m, bounds_extend, Ptr(moved), Ptr(mins), Ptr(maxs));
  }
  const i32 found = call(m, collision_box_brushes, Ptr(mins), Ptr(maxs), Ptr(brushes), kMaxDecalBrushes);

  const double facing_limit = m.f64(kDecalFacingAt);
  const double lift = m.f32(kOneF);
  i32 fragments = 0, written = 0;
  for (i32 b = 0; b < found; ++b) {
    const Ptr brush = m.u32(brushes + 4 * u32(b));
    const i32 side_count = get(m, brush, CollisionBrush::side_count);
    const Ptr sides = get(m, brush, CollisionBrush::sides);
    for (i32 j = 0; j < side_count; ++j) {
      const Ptr side = sides + u32(j) * CollisionBrushSide::size;
      if (get(m, side, CollisionBrushSide::surface_flags) & kSkippedSurfaceFlags) continue;
      const Ptr plane = get(m, side, CollisionBrushSide::plane);
      const double facing = dot(m, plane, direction);
      if (!less_equal_ordered(facing, facing_limit)) continue;
      bool reaches = true;
      for (i32 i = 0; i < point_count && reaches; ++i) {
        const Ptr p = points + 12 * u32(i);
        const double d = dot(m, plane, p) - double(m.f32(plane + 12));
        const double t = -d / facing - lift;
        if (greater_ordered(t, length) || less_ordered(t, -length)) {
          reaches = false;
          break;
        }
        for (u32 k = 0; k < 3; ++k)
          m.set_f32(buffers[0] + 12 * u32(i) + 4 * k, to_f32(component(m, p, k) + t * component(m, direction, k)));
      }
      if (!reaches) continue;

      m.set_i32(count_word, point_count);
      int current = 0;
      for (i32 k = 0; k < side_count && m.i32(count_word) != 0; ++k) {
        if (k == j) continue;
        const Ptr other = get(m, sides + u32(k) * CollisionBrushSide::size, CollisionBrushSide::plane);
        for (u32 a = 0; a < 3; ++a)
          m.set_f32(reversed + 4 * a, to_f32(component(m, kZeroVector, a) - component(m, other, a)));
        call(m, collision_chop_polygon, m.i32(count_word), buffers[current], Ptr(count_word), buffers[current ^ 1],
             Ptr(reversed), -m.f32(other + 12), kInsideBrushEpsilon);
        current ^= 1;
      }
      const i32 count = m.i32(count_word);
      if (count == 0) continue;
      if (written + count > max_points) return fragments;
      const Ptr fragment = fragment_buffer + u32(fragments) * DecalFragment::size;
      set(m, fragment, DecalFragment::first_point, written);
      set(m, fragment, DecalFragment::point_count, count);
      copy_bytes(m, point_buffer + 12 * u32(written), buffers[current], 12 * u32(count));
      written += count;
      ++fragments;
      if (fragments == max_fragments) return fragments;
    }
  }
  return fragments;
}

}  // namespace engine
