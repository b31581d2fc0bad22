// Sweeps and position tests against the facets of one curved patch.
#include <cmath>

#include "engine/collision/internal.h"
#include "engine/common/image_data.h"

namespace engine {

using namespace collision_detail;

namespace {

constexpr Address kDebugUpdateName = 0x4e3eac;
constexpr Address kPointSweepDebugCvar = 0x504268;
constexpr Address kBoxSweepDebugCvar = 0x50426c;
constexpr float kNotCrossed = 99999.0f;

// offset(P): the work's corner for the plane's sign bits, along the normal.
double corner_offset(const Machine& m, Ptr work, Ptr plane, Ptr normal) {
  return dot(m, work_corner(work, u32(get(m, plane, PatchPlane::sign_bits)) & 7), normal);
}

i32 plane_limit(const Machine& m, Ptr patch) {
  const i32 count = get(m, patch, PatchCollision::plane_count);
  return count > kMaxPatchPlanes ? kMaxPatchPlanes : count;
}

// Declares the debug-update variable on first need, keeping its record at
// `slot`; records the hit when the variable is set.
template <Address Self>
void note_debug_hit(Machine& m, Address slot, Ptr patch, Ptr facet) {
  if (m.u32(slot) == 0)
    m.set_u32(slot, Calls<Self>::template call_address<Cdecl, u32>(m, kCvarDeclare, kDebugUpdateName,
                                                                   kTextOne, 0));
  if (cvar_value(m, slot) != 0) {
    m.set_u32(kDebugPatch, patch);
    m.set_u32(kDebugFacet, facet);
  }
}

}  // namespace

GUEST_CDECL(0x429420, collision_facet_plane_clip, i32,
            (Ptr plane, Ptr start, Ptr end, Ptr enter, Ptr leave, Ptr hit)) {
  m.set_i32(hit, 0);
  const double base = k_base(m), epsilon = k_epsilon(m);
  const double dist = m.f32(plane + 12);
  const float d1 = to_f32(dot(m, start, plane) - dist), d2 = to_f32(dot(m, end, plane) - dist);
  if (greater_ordered(d1, base) && (greater_equal_ordered(d2, epsilon) || greater_equal_ordered(d2, d1))) return 0;
  if (!greater_ordered(d1, base) && !greater_ordered(d2, base)) return 1;
  if (greater_ordered(d1, d2)) {
    double f = (double(d1) - epsilon) / (double(d1) - double(d2));
    if (less_ordered(f, base)) f = base;
    if (greater_ordered(f, m.f32(enter))) {
      m.set_f32(enter, to_f32(f));
      m.set_i32(hit, 1);
    }
  } else {
    double f = (double(d1) + epsilon) / (double(d1) - double(d2));
    if (greater_ordered(f, k_full(m))) f = k_full(m);
    if (less_ordered(f, m.f32(leave))) m.set_f32(leave, to_f32(f));
  }
  return 1;
}

GUEST_CDECL(0x429550, collision_patch_trace_box, void, (Ptr work, Ptr patch)) {
  if (get(m, work, TraceWork::is_point) != 0) {
    call(m, collision_patch_trace_point, work, patch);
    return;
  }
  StackBuffer locals(m, 16 + 16 + 4 + 4 + 4);
  const Ptr plane = locals, best = locals + 16, enter = locals + 32, leave = locals + 36, hit = locals + 40;
  const Ptr planes = get(m, patch, PatchCollision::planes), facets = get(m, patch, PatchCollision::facets);
  const Ptr start = TraceWork::start.at(work), end = TraceWork::end.at(work);
  const Ptr result = work_result(work);
  for (i32 f = 0; f < get(m, patch, PatchCollision::facet_count); ++f) {
    const Ptr facet = facets + u32(f) * PatchFacet::size;
    m.set_f32(enter, -1.0f);
    m.set_f32(leave, 1.0f);
    i32 last_border_hit = -1;
    const Ptr surface = patch_plane(planes, get(m, facet, PatchFacet::surface_plane));
    copy_bytes(m, plane, surface, 12);
    m.set_f32(plane + 12, to_f32(double(m.f32(surface + 12)) - corner_offset(m, work, surface, surface)));
    if (call(m, collision_facet_plane_clip, Ptr(plane), start, end, Ptr(enter), Ptr(leave), Ptr(hit)) == 0) continue;
    if (m.i32(hit) != 0) copy_bytes(m, best, plane, 16);

    const i32 borders = get(m, facet, PatchFacet::border_count);
    bool missed = false;
    for (i32 j = 0; j < borders; ++j) {
      const Ptr border = patch_plane(planes, get(m, facet, PatchFacet::border_planes, u32(j)));
      if (get(m, facet, PatchFacet::border_inward, u32(j)) != 0) {
        store3(m, plane, -component(m, border, 0), -component(m, border, 1), -component(m, border, 2));
        m.set_f32(plane + 12, -m.f32(border + 12));
      } else {
        copy_bytes(m, plane, border, 16);
      }
      m.set_f32(plane + 12,
                to_f32(double(m.f32(plane + 12)) + std::fabs(corner_offset(m, work, border, plane))));
      if (call(m, collision_facet_plane_clip, Ptr(plane), start, end, Ptr(enter), Ptr(leave), Ptr(hit)) == 0) {
        missed = true;
        break;
      }
      if (m.i32(hit) != 0) {
        last_border_hit = j;
        copy_bytes(m, best, plane, 16);
      }
    }
    if (missed || last_border_hit == borders - 1) continue;
    const double entered = m.f32(enter);
    if (!(less_ordered(entered, m.f32(leave)) && greater_equal_ordered(entered, k_base(m)) &&
          less_ordered(entered, get(m, result, TraceResult::fraction))))
      continue;
    note_debug_hit<self>(m, kBoxSweepDebugCvar, patch, facet);
    set(m, result, TraceResult::fraction, m.f32(enter));
    copy_bytes(m, result + TraceResult::plane, best, 16);
  }
}

GUEST_CDECL(0x429160, collision_patch_trace_point, void, (Ptr work, Ptr patch)) {
  static thread_local float cross[kMaxPatchPlanes];
  static thread_local i32 front[kMaxPatchPlanes];
  const Ptr planes = get(m, patch, PatchCollision::planes), facets = get(m, patch, PatchCollision::facets);
  const Ptr start = TraceWork::start.at(work), end = TraceWork::end.at(work);
  const Ptr result = work_result(work);
  const double base = k_base(m);
  auto distances = [&](Ptr plane, float& d1, float& d2) {
    const double o = corner_offset(m, work, plane, plane), dist = m.f32(plane + 12);
    d1 = to_f32(dot(m, start, plane) - dist + o);
    d2 = to_f32(dot(m, end, plane) - dist + o);
  };
  const i32 count = plane_limit(m, patch);
  for (i32 i = 0; i < count; ++i) {
    float d1, d2;
    distances(patch_plane(planes, i), d1, d2);
    front[i] = greater_ordered(d1, base) ? 1 : 0;
    if (d1 == d2) {
      cross[i] = kNotCrossed;
    } else {
      cross[i] = to_f32(double(d1) / (double(d1) - double(d2)));
      if (!greater_ordered(cross[i], base)) cross[i] = kNotCrossed;
    }
  }
  auto in_table = [&](i32 index) { return index >= 0 && index < count; };
  for (i32 f = 0; f < get(m, patch, PatchCollision::facet_count); ++f) {
    const Ptr facet = facets + u32(f) * PatchFacet::size;
    const i32 s = get(m, facet, PatchFacet::surface_plane);
    if (!in_table(s)) continue;
    if (front[s] == 0 || less_ordered(cross[s], base) || greater_ordered(cross[s], get(m, result, TraceResult::fraction)))
      continue;
    const float t = cross[s];
    bool missed = false;
    for (i32 j = 0; j < get(m, facet, PatchFacet::border_count) && !missed; ++j) {
      const i32 k = get(m, facet, PatchFacet::border_planes, u32(j));
      if (!in_table(k)) {
        missed = true;
        break;
      }
      if ((front[k] ^ get(m, facet, PatchFacet::border_inward, u32(j))) != 0)
        missed = greater_ordered(cross[k], t);
      else
        missed = less_ordered(cross[k], t);
    }
    if (missed) continue;
    note_debug_hit<self>(m, kPointSweepDebugCvar, patch, facet);
    const Ptr surface = patch_plane(planes, s);
    float d1, d2;
    distances(surface, d1, d2);
    double fraction = (double(d1) - k_epsilon(m)) / (double(d1) - double(d2));
    if (less_ordered(fraction, base)) fraction = 0.0;
    set(m, result, TraceResult::fraction, to_f32(fraction));
    copy_bytes(m, result + TraceResult::plane, surface, 16);
  }
}

GUEST_CDECL(0x429820, collision_patch_position_test, i32, (Ptr work, Ptr patch)) {
  for (u32 j = 0; j < 3; ++j)
    if (greater_ordered(get(m, work, TraceWork::bounds_min, j), get(m, patch, PatchCollision::maxs, j)) ||
        less_ordered(get(m, work, TraceWork::bounds_max, j), get(m, patch, PatchCollision::mins, j)))
      return 0;
  static thread_local i32 sides[kMaxPatchPlanes];
  const Ptr planes = get(m, patch, PatchCollision::planes), facets = get(m, patch, PatchCollision::facets);
  const i32 count = plane_limit(m, patch);
  for (i32 i = 0; i < count; ++i) {
    const Ptr plane = patch_plane(planes, i);
    const double d = dot(m, TraceWork::start.at(work), plane) - double(m.f32(plane + 12));
    const double o = std::fabs(corner_offset(m, work, plane, plane));
    sides[i] = less_ordered(d, -o) ? 0 : greater_ordered(d, o) ? 1 : 2;
  }
  auto side_of = [&](i32 index) { return index >= 0 && index < count ? sides[index] : -1; };
  for (i32 f = 0; f < get(m, patch, PatchCollision::facet_count); ++f) {
    const Ptr facet = facets + u32(f) * PatchFacet::size;
    if (side_of(get(m, facet, PatchFacet::surface_plane)) != 2) continue;
    bool inside = true;
    for (i32 j = 0; j < get(m, facet, PatchFacet::border_count) && inside; ++j) {
      const i32 v = side_of(get(m, facet, PatchFacet::border_planes, u32(j)));
      if (v != 2 && v != get(m, facet, PatchFacet::border_inward, u32(j))) inside = false;
    }
    if (inside) return 1;
  }
  return 0;
}

}  // namespace engine
