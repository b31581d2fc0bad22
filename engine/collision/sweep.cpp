// Box and capsule sweeps through a collision model: the world tree or one
// model's leaf, brush by brush and patch by patch, and the position tests
// a sweep of no length becomes.
#include <cmath>

#include "engine/collision/internal.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace collision_detail;

namespace {

constexpr u32 kWorkLocals = TraceWork::size + 12 + 4 + 4 + 16;  // the work record, centre offset, model, counter
constexpr i32 kWorldLeafCapacity = 1024;

template <class F>
auto world(const Machine& m, F field) {
  return get(m, kWorld, field);
}

Ptr leaf_address(const Machine& m, i32 leaf) { return world(m, CollisionWorld::leafs) + u32(leaf) * CollisionLeaf::size; }
Ptr brush_address(const Machine& m, i32 brush) {
  return world(m, CollisionWorld::brushes) + u32(brush) * CollisionBrush::size;
}
i32 leaf_brush(const Machine& m, i32 index) { return m.i32(world(m, CollisionWorld::leaf_brushes) + 4 * u32(index)); }
Ptr leaf_patch(const Machine& m, i32 index) {
  const i32 surface = m.i32(world(m, CollisionWorld::leaf_surfaces) + 4 * u32(index));
  return m.u32(world(m, CollisionWorld::surfaces) + 4 * u32(surface));
}

double result_fraction(const Machine& m, Ptr work) { return get(m, work_result(work), TraceResult::fraction); }

// The capsule's distance form of a side: (start, end) of the sphere that
// reaches furthest behind the plane, and the plane pushed out by the radius.
struct CapsuleSide {
  double start[3];
  float end[3];
  double dist;
};
CapsuleSide capsule_side(const Machine& m, Ptr work, Ptr plane) {
  CapsuleSide c{};
  c.dist = double(m.f32(plane + 12)) + m.f32(kCapsuleRadius);
  const double sign = greater_ordered(dot(m, plane, kCapsuleOffset), k_base(m)) ? -1.0 : 1.0;
  for (u32 i = 0; i < 3; ++i) {
    const double offset = sign * component(m, kCapsuleOffset, i);
    c.start[i] = double(get(m, work, TraceWork::start, i)) + offset;
    c.end[i] = to_f32(double(get(m, work, TraceWork::end, i)) + offset);
  }
  return c;
}

double dot_values(const Machine& m, Ptr normal, const double p[3]) {
  return (component(m, normal, 0) * p[0] + component(m, normal, 1) * p[1]) + component(m, normal, 2) * p[2];
}

// The box form's plane distance: moved out by the corner that reaches
// furthest behind the plane.
double box_side_dist(const Machine& m, Ptr work, Ptr plane) {
  const u32 corner = get(m, plane, PlaneRecord::sign_bits);
  return double(m.f32(plane + 12)) - dot(m, work_corner(work, corner), plane);
}

}  // namespace

GUEST_CDECL(0x42b2a0, collision_trace_brush, void, (Ptr work, Ptr brush)) {
  const i32 side_count = get(m, brush, CollisionBrush::side_count);
  if (side_count == 0) return;
  const double base = k_base(m), full = k_full(m), epsilon = k_epsilon(m);
  const bool capsule = m.i32(kCapsuleActive) != 0;
  float enter = -1.0f, leave = 1.0f;
  Ptr clip_plane = 0, lead_side = 0;
  bool gets_out = false, starts_out = false;
  const Ptr sides = get(m, brush, CollisionBrush::sides);
  for (i32 s = 0; s < side_count; ++s) {
    const Ptr side = sides + u32(s) * CollisionBrushSide::size;
    const Ptr plane = get(m, side, CollisionBrushSide::plane);
    float d1, d2;
    if (capsule) {
      const CapsuleSide c = capsule_side(m, work, plane);
      const double end[3] = {c.end[0], c.end[1], c.end[2]};
      d1 = to_f32(dot_values(m, plane, c.start) - c.dist);
      d2 = to_f32(dot_values(m, plane, end) - c.dist);
    } else {
      const double dist = box_side_dist(m, work, plane);
      d1 = to_f32(dot(m, TraceWork::start.at(work), plane) - dist);
      d2 = to_f32(dot(m, TraceWork::end.at(work), plane) - dist);
    }
    if (greater_ordered(d2, base)) gets_out = true;
    if (greater_ordered(d1, base)) {
      starts_out = true;
      if (!(less_ordered(d2, epsilon) && less_ordered(d2, d1))) return;
    }
    if (!greater_ordered(d1, base) && !greater_ordered(d2, base)) continue;
    if (greater_ordered(d1, d2)) {
      double f = (double(d1) - epsilon) / (double(d1) - double(d2));
      if (less_ordered(f, base)) f = base;
      if (greater_ordered(f, enter)) {
        enter = to_f32(f);
        clip_plane = plane;
        lead_side = side;
      }
    } else {
      double f = (double(d1) + epsilon) / (double(d1) - double(d2));
      if (greater_ordered(f, full)) f = full;
      if (less_ordered(f, leave)) leave = to_f32(f);
    }
  }
  const Ptr result = work_result(work);
  if (!starts_out) {
    set(m, result, TraceResult::start_solid, 1);
    if (!gets_out) {
      set(m, result, TraceResult::all_solid, 1);
      set(m, result, TraceResult::fraction, 0.0f);
    }
    return;
  }
  if (less_ordered(enter, leave) && greater_ordered(enter, k_entry_floor(m)) &&
      less_ordered(enter, get(m, result, TraceResult::fraction))) {
    if (less_ordered(enter, base)) enter = 0.0f;
    set(m, result, TraceResult::fraction, enter);
    copy_bytes(m, result + TraceResult::plane, clip_plane, PlaneRecord::size);
    set(m, result, TraceResult::surface_flags, get(m, lead_side, CollisionBrushSide::surface_flags));
    set(m, result, TraceResult::contents, get(m, brush, CollisionBrush::contents));
  }
}

GUEST_CDECL(0x42b240, collision_trace_patch_surface, void, (Ptr work, Ptr patch)) {
  const float before = get(m, work_result(work), TraceResult::fraction);
  call(m, collision_patch_trace_box, work, get(m, patch, CollisionPatch::collision));
  if (less_ordered(get(m, work_result(work), TraceResult::fraction), before)) {
    set(m, work_result(work), TraceResult::surface_flags, get(m, patch, CollisionPatch::surface_flags));
    set(m, work_result(work), TraceResult::contents, get(m, patch, CollisionPatch::contents));
  }
}

GUEST_CDECL(0x42b730, collision_trace_leaf, void, (Ptr work, Ptr leaf)) {
  const i32 mask = get(m, work, TraceWork::contents_mask);
  const double base = k_base(m);
  i32 stamp = world(m, CollisionWorld::check_count);
  const i32 first_brush = get(m, leaf, CollisionLeaf::first_leaf_brush);
  for (i32 i = 0; i < get(m, leaf, CollisionLeaf::leaf_brush_count); ++i) {
    const Ptr brush = brush_address(m, leaf_brush(m, first_brush + i));
    if (get(m, brush, CollisionBrush::check_count) == stamp) continue;
    set(m, brush, CollisionBrush::check_count, stamp);
    if ((get(m, brush, CollisionBrush::contents) & mask) == 0) continue;
    call(m, collision_trace_brush, work, brush);
    if (result_fraction(m, work) == base) return;
    stamp = world(m, CollisionWorld::check_count);
  }
  if (cvar_value(m, kSkipCurvesCvar) != 0) return;
  const i32 first_surface = get(m, leaf, CollisionLeaf::first_leaf_surface);
  for (i32 i = 0; i < get(m, leaf, CollisionLeaf::leaf_surface_count); ++i) {
    const Ptr patch = leaf_patch(m, first_surface + i);
    if (patch == 0) continue;
    if (get(m, patch, CollisionPatch::check_count) == stamp) continue;
    set(m, patch, CollisionPatch::check_count, stamp);
    if ((get(m, patch, CollisionPatch::contents) & mask) == 0) continue;
    call(m, collision_trace_patch_surface, work, patch);
    if (result_fraction(m, work) == base) return;
    stamp = world(m, CollisionWorld::check_count);
  }
}

GUEST_CDECL(0x42b820, collision_trace_tree, void, (Ptr work, i32 node, float p1_fraction, float p2_fraction, Ptr p1, Ptr p2)) {
  if (!greater_ordered(result_fraction(m, work), p1_fraction)) return;
  if (node < 0) {
    call(m, collision_trace_leaf, work, leaf_address(m, -1 - node));
    return;
  }
  const Ptr record = world(m, CollisionWorld::nodes) + u32(node) * CollisionNode::size;
  const Ptr plane = get(m, record, CollisionNode::plane);
  const u8 type = get(m, plane, PlaneRecord::type);
  const double dist = m.f32(plane + 12);
  const double base = k_base(m), full = k_full(m), epsilon = k_epsilon(m);
  double t1, offset;
  float t2;
  if (type < 3) {
    t1 = component(m, p1, type) - dist;
    t2 = to_f32(component(m, p2, type) - dist);
    offset = get(m, work, TraceWork::extents, type);
  } else {
    t1 = dot(m, p1, plane) - dist;
    t2 = to_f32(dot(m, p2, plane) - dist);
    offset = get(m, work, TraceWork::is_point) != 0 ? base : k_nonaxial_offset(m);
  }
  const i32 front = get(m, record, CollisionNode::children, 0), back = get(m, record, CollisionNode::children, 1);
  if (greater_equal_ordered(t1, offset + full) && greater_equal_ordered(t2, offset + full)) {
    call(m, collision_trace_tree, work, front, p1_fraction, p2_fraction, p1, p2);
    return;
  }
  if (less_ordered(t1, -offset - full) && less_ordered(t2, -offset - full)) {
    call(m, collision_trace_tree, work, back, p1_fraction, p2_fraction, p1, p2);
    return;
  }

  int side;
  double fraction;
  float fraction2;
  if (less_ordered(t1, t2)) {
    const double inverse = k_unit(m) / (t1 - t2);
    side = 1;
    fraction2 = to_f32((t1 + offset + epsilon) * inverse);
    fraction = (t1 - offset + epsilon) * inverse;
  } else if (greater_ordered(t1, t2)) {
    const double inverse = k_unit(m) / (t1 - t2);
    side = 0;
    fraction2 = to_f32((t1 - offset - epsilon) * inverse);
    fraction = (t1 + offset + epsilon) * inverse;
  } else {
    side = 0;
    fraction = full;
    fraction2 = 0.0f;
  }
  if (!(t1 == t2)) {
    if (less_ordered(fraction, base))
      fraction = base;
    else if (greater_ordered(fraction, full))
      fraction = full;
  }
  StackBuffer mid(m, 12);
  const double span = double(p2_fraction) - double(p1_fraction);
  for (u32 i = 0; i < 3; ++i)
    m.set_f32(mid + 4 * i, to_f32(component(m, p1, i) + fraction * (component(m, p2, i) - component(m, p1, i))));
  call(m, collision_trace_tree, work, side == 0 ? front : back, p1_fraction,
       to_f32(double(p1_fraction) + span * fraction), p1, Ptr(mid));

  if (less_ordered(fraction2, base))
    fraction2 = to_f32(base);
  else if (greater_ordered(fraction2, full))
    fraction2 = to_f32(full);
  for (u32 i = 0; i < 3; ++i)
    m.set_f32(mid + 4 * i, to_f32(component(m, p1, i) + double(fraction2) * (component(m, p2, i) - component(m, p1, i))));
  call(m, collision_trace_tree, work, side == 0 ? back : front, to_f32(double(p1_fraction) + span * fraction2),
       p2_fraction, Ptr(mid), p2);
}

GUEST_CDECL(0x42ae40, collision_test_box_in_brush, void, (Ptr work, Ptr brush)) {
  const i32 side_count = get(m, brush, CollisionBrush::side_count);
  if (side_count == 0) return;
  for (u32 i = 0; i < 3; ++i)
    if (greater_ordered(get(m, work, TraceWork::bounds_min, i), get(m, brush, CollisionBrush::maxs, i))) return;
  for (u32 i = 0; i < 3; ++i)
    if (less_ordered(get(m, work, TraceWork::bounds_max, i), get(m, brush, CollisionBrush::mins, i))) return;
  if (side_count > 6) {
    const bool capsule = m.i32(kCapsuleActive) != 0;
    const Ptr sides = get(m, brush, CollisionBrush::sides);
    for (i32 s = 6; s < side_count; ++s) {
      const Ptr plane = get(m, sides + u32(s) * CollisionBrushSide::size, CollisionBrushSide::plane);
      double d;
      if (capsule) {
        const CapsuleSide c = capsule_side(m, work, plane);
        d = dot_values(m, plane, c.start) - c.dist;
      } else {
        d = dot(m, TraceWork::start.at(work), plane) - box_side_dist(m, work, plane);
      }
      if (greater_ordered(d, k_base(m))) return;
    }
  }
  const Ptr result = work_result(work);
  set(m, result, TraceResult::fraction, 0.0f);
  set(m, result, TraceResult::all_solid, 1);
  set(m, result, TraceResult::start_solid, 1);
  set(m, result, TraceResult::contents, get(m, brush, CollisionBrush::contents));
}

GUEST_CDECL(0x42b020, collision_test_box_in_leaf, void, (Ptr work, Ptr leaf)) {
  const i32 mask = get(m, work, TraceWork::contents_mask);
  const Ptr result = work_result(work);
  i32 stamp = world(m, CollisionWorld::check_count);
  const i32 first_brush = get(m, leaf, CollisionLeaf::first_leaf_brush);
  for (i32 i = 0; i < get(m, leaf, CollisionLeaf::leaf_brush_count); ++i) {
    const Ptr brush = brush_address(m, leaf_brush(m, first_brush + i));
    if (get(m, brush, CollisionBrush::check_count) == stamp) continue;
    set(m, brush, CollisionBrush::check_count, stamp);
    if ((get(m, brush, CollisionBrush::contents) & mask) == 0) continue;
    call(m, collision_test_box_in_brush, work, brush);
    if (get(m, result, TraceResult::all_solid) != 0) return;
    stamp = world(m, CollisionWorld::check_count);
  }
  if (cvar_value(m, kSkipCurvesCvar) != 0) return;
  const i32 first_surface = get(m, leaf, CollisionLeaf::first_leaf_surface);
  for (i32 i = 0; i < get(m, leaf, CollisionLeaf::leaf_surface_count); ++i) {
    const Ptr patch = leaf_patch(m, first_surface + i);
    if (patch == 0) continue;
    if (get(m, patch, CollisionPatch::check_count) == stamp) continue;
    set(m, patch, CollisionPatch::check_count, stamp);
    if ((get(m, patch, CollisionPatch::contents) & mask) == 0) continue;
    if (call(m, collision_patch_position_test, work, get(m, patch, CollisionPatch::collision)) != 0) {
      set(m, result, TraceResult::start_solid, 1);
      set(m, result, TraceResult::all_solid, 1);
      set(m, result, TraceResult::fraction, 0.0f);
      return;
    }
    stamp = world(m, CollisionWorld::check_count);
  }
}

GUEST_CDECL(0x42b120, collision_test_box_in_world, void, (Ptr work)) {
  StackBuffer locals(m, BoxLeafQuery::size + 4 * kWorldLeafCapacity);
  const Ptr query = locals, list = locals + BoxLeafQuery::size;
  const double full = k_full(m);
  for (u32 i = 0; i < 3; ++i) {
    const float low = to_f32(double(get(m, work, TraceWork::start, i)) + get(m, work, TraceWork::size_min, i));
    const float high = to_f32(double(get(m, work, TraceWork::start, i)) + get(m, work, TraceWork::size_max, i));
    set(m, query, BoxLeafQuery::mins, to_f32(low - full), i);
    set(m, query, BoxLeafQuery::maxs, to_f32(high + full), i);
  }
  set(m, query, BoxLeafQuery::count, 0);
  set(m, query, BoxLeafQuery::capacity, kWorldLeafCapacity);
  set(m, query, BoxLeafQuery::overflowed, 0);
  set(m, query, BoxLeafQuery::list, Ptr(list));
  set(m, query, BoxLeafQuery::last_leaf, 0);
  set(m, query, BoxLeafQuery::callback, collision_leaf_list_store_leaf().address);
  auto bump = [&] { set(m, kWorld, CollisionWorld::check_count, world(m, CollisionWorld::check_count) + 1); };
  bump();
  call(m, collision_walk_box_leaves, Ptr(query), 0);
  bump();
  const i32 count = get(m, query, BoxLeafQuery::count);
  for (i32 i = 0; i < count; ++i) {
    call(m, collision_test_box_in_leaf, work, leaf_address(m, m.i32(list + 4 * u32(i))));
    if (get(m, work_result(work), TraceResult::all_solid) != 0) return;
  }
}

GUEST_CDECL(0x42bb40, collision_sweep_box, void,
            (Ptr result, Ptr start, Ptr end, Ptr mins, Ptr maxs, i32 model, i32 contents_mask, i32 capsule)) {
  const Ptr record = call(m, collision_submodel_record, model);
  set(m, kWorld, CollisionWorld::check_count, world(m, CollisionWorld::check_count) + 1);
  StackBuffer locals(m, kWorkLocals);
  const Ptr work = locals;
  fill_bytes(m, work, 0, TraceWork::size);
  set(m, work_result(work), TraceResult::fraction, 1.0f);
  if (world(m, CollisionWorld::node_count) == 0) {
    copy_bytes(m, result, work_result(work), TraceResult::size);
    return;
  }
  if (mins == 0) mins = kZeroVector;
  if (maxs == 0) maxs = kZeroVector;
  set(m, work, TraceWork::contents_mask, contents_mask);
  const double centre_scale = k_half(m);
  for (u32 i = 0; i < 3; ++i) {
    const double offset = (component(m, mins, i) + component(m, maxs, i)) * centre_scale;
    set(m, work, TraceWork::size_min, to_f32(component(m, mins, i) - offset), i);
    set(m, work, TraceWork::size_max, to_f32(component(m, maxs, i) - offset), i);
    set(m, work, TraceWork::start, to_f32(component(m, start, i) + offset), i);
    set(m, work, TraceWork::end, to_f32(component(m, end, i) + offset), i);
  }
  if (capsule != 0 && m.i32(kCapsuleActive) == 0) {
    m.set_i32(kCapsuleActive, 1);
    const float x = get(m, work, TraceWork::size_max, 0), z = get(m, work, TraceWork::size_max, 2);
    const float radius = greater_ordered(x, z) ? z : x;
    m.set_f32(kCapsuleRadius, radius);
    store3(m, kCapsuleOffset, 0, 0, double(z) - radius);
  }
  for (u32 c = 0; c < 8; ++c)
    for (u32 j = 0; j < 3; ++j)
      set(m, work, TraceWork::corner_offsets,
          (c >> j) & 1 ? get(m, work, TraceWork::size_max, j) : get(m, work, TraceWork::size_min, j), 3 * c + j);
  for (u32 i = 0; i < 3; ++i) {
    const double s = get(m, work, TraceWork::start, i), e = get(m, work, TraceWork::end, i);
    const double low = get(m, work, TraceWork::size_min, i), high = get(m, work, TraceWork::size_max, i);
    const bool forward = less_ordered(s, e);
    set(m, work, TraceWork::bounds_min, to_f32((forward ? s : e) + low), i);
    set(m, work, TraceWork::bounds_max, to_f32((forward ? e : s) + high), i);
  }

  bool same_point = true;
  for (u32 i = 0; i < 3; ++i)
    if (!(m.f32(start + 4 * i) == m.f32(end + 4 * i))) same_point = false;
  if (same_point) {
    if (model == 0)
      call(m, collision_test_box_in_world, work);
    else
      call(m, collision_test_box_in_leaf, work, record + CollisionSubmodel::leaf);
  } else {
    bool point = true;
    for (u32 i = 0; i < 3; ++i)
      if (!(double(get(m, work, TraceWork::size_min, i)) == k_base(m))) point = false;
    set(m, work, TraceWork::is_point, point ? 1 : 0);
    if (!point)
      for (u32 i = 0; i < 3; ++i) set(m, work, TraceWork::extents, get(m, work, TraceWork::size_max, i), i);
    if (model == 0)
      call(m, collision_trace_tree, work, 0, 0.0f, 1.0f, TraceWork::start.at(work), TraceWork::end.at(work));
    else
      call(m, collision_trace_leaf, work, record + CollisionSubmodel::leaf);
  }

  const Ptr out = work_result(work);
  const double fraction = get(m, out, TraceResult::fraction);
  if (fraction == k_full(m)) {
    copy_bytes(m, TraceResult::end_position.at(out), end, 12);
  } else {
    for (u32 i = 0; i < 3; ++i)
      set(m, out, TraceResult::end_position,
          to_f32(component(m, start, i) + fraction * (component(m, end, i) - component(m, start, i))), i);
  }
  copy_bytes(m, result, out, TraceResult::size);
  m.set_i32(kCapsuleActive, 0);
}

GUEST_CDECL(0x42bfc0, collision_sweep_box_moved, void,
            (Ptr result, Ptr start, Ptr end, Ptr mins, Ptr maxs, i32 model, i32 contents_mask, Ptr origin, Ptr angles,
             i32 capsule)) {
  StackBuffer locals(m, 12 * 4 + 36 + 12 + TraceResult::size);
  const Ptr local_start = locals, local_end = locals + 12, box_min = locals + 24, box_max = locals + 36,
            rows = locals + 48, turned_angles = locals + 84, local_result = locals + 96;
  if (mins == 0) mins = kZeroVector;
  if (maxs == 0) maxs = kZeroVector;
  const double centre_scale = k_half(m);
  for (u32 i = 0; i < 3; ++i) {
    const double offset = (component(m, mins, i) + component(m, maxs, i)) * centre_scale;
    m.set_f32(box_min + 4 * i, to_f32(component(m, mins, i) - offset));
    m.set_f32(box_max + 4 * i, to_f32(component(m, maxs, i) - offset));
    m.set_f32(local_start + 4 * i, to_f32(component(m, start, i) + offset));
    m.set_f32(local_end + 4 * i, to_f32(component(m, end, i) + offset));
  }
  for (u32 i = 0; i < 3; ++i) {
    m.set_f32(local_start + 4 * i, to_f32(component(m, local_start, i) - component(m, origin, i)));
    m.set_f32(local_end + 4 * i, to_f32(component(m, local_end, i) - component(m, origin, i)));
  }
  bool turned = false;
  if (model != kBoxModelHandle)
    for (u32 i = 0; i < 3; ++i)
      if (!(component(m, angles, i) == k_base(m))) turned = true;

  m.set_i32(kCapsuleActive, capsule);
  const float x = m.f32(box_max), z = m.f32(box_max + 8);
  const float radius = greater_ordered(x, z) ? z : x;
  m.set_f32(kCapsuleRadius, radius);
  const float h = to_f32(double(z) - radius);
  const Ptr r0 = rows, r1 = rows + 12, r2 = rows + 24;
  auto turn = [&](Ptr v) {
    const double a = dot(m, v, r0), b = dot(m, v, r1), c = dot(m, v, r2);
    store3(m, v, a, b, c);
  };
  if (turned) {
    call(m, euler_to_axis, angles, Ptr(r0), Ptr(r1), Ptr(r2));
    turn(local_start);
    turn(local_end);
    store3(m, kCapsuleOffset, double(h) * component(m, r0, 2), double(h) * component(m, r1, 2),
           double(h) * component(m, r2, 2));
  } else {
    store3(m, kCapsuleOffset, 0, 0, h);
  }

  call(m, collision_sweep_box, Ptr(local_result), Ptr(local_start), Ptr(local_end), Ptr(box_min), Ptr(box_max), model,
       contents_mask, capsule);
  m.set_i32(kCapsuleActive, 0);

  const double fraction = get(m, local_result, TraceResult::fraction);
  if (turned && !(fraction == k_unit(m))) {
    for (u32 i = 0; i < 3; ++i) m.set_f32(turned_angles + 4 * i, -m.f32(angles + 4 * i));
    call(m, euler_to_axis, Ptr(turned_angles), Ptr(r0), Ptr(r1), Ptr(r2));
    turn(local_result + TraceResult::plane);
  }
  for (u32 i = 0; i < 3; ++i)
    set(m, local_result, TraceResult::end_position,
        to_f32(component(m, start, i) + fraction * (component(m, end, i) - component(m, start, i))), i);
  copy_bytes(m, result, local_result, TraceResult::size);
}

}  // namespace engine
