// Bevels of a patch facet: axial planes touching its extent, slanted planes
// on its edges, and its own plane turned round, so that box traces meet the
// facet's sides and back as well as its face.
#include <cmath>

#include "engine/collision/internal.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace collision_detail;

namespace {

constexpr Address kTextBevelRejected = 0x4e3cf4;
constexpr Address kTextDuplicateBevel = 0x4e3d24;
constexpr Address kTextTooManyBevels = 0x4e3d48;

// Copies table plane `index` into `out` (normal, dist), turned round when
// the facet lies behind it.
void oriented_table_plane(Machine& m, i32 index, bool inward, Ptr out) {
  const Ptr plane = table_plane(index);
  if (inward) {
    copy_bytes(m, out, plane, 16);
    return;
  }
  for (u32 i = 0; i < 3; ++i)
    m.set_f32(out + 4 * i, to_f32(component(m, kZeroVector, i) - component(m, plane, i)));
  m.set_f32(out + 12, -m.f32(plane + 12));
}

}  // namespace

GUEST_CDECL(0x427280, patch_facet_add_bevels, void, (Ptr facet)) {
  StackBuffer locals(m, 16 + 16 + 4 + 4 + 4 + 24 + 12 + 12);
  const Ptr plane = locals, candidate = locals + 16, w_word = locals + 32, w2_word = locals + 36,
            flipped = locals + 40, bounds = locals + 44, edge = locals + 68, axis_vector = locals + 80;
  const Ptr mins = bounds, maxs = bounds + 12;

  const i32 surface = get(m, facet, PatchFacet::surface_plane);
  copy_bytes(m, plane, table_plane(surface), 16);
  m.set_u32(w_word, call(m, collision_polygon_for_plane, Ptr(plane), m.f32(plane + 12)));

  for (i32 j = 0; j < get(m, facet, PatchFacet::border_count) && m.u32(w_word) != 0; ++j) {
    const i32 border = get(m, facet, PatchFacet::border_planes, u32(j));
    if (border == surface) continue;
    oriented_table_plane(m, border, get(m, facet, PatchFacet::border_inward, u32(j)) != 0, plane);
    call(m, collision_polygon_chop, Ptr(w_word), Ptr(plane), m.f32(plane + 12), kClipEpsilon);
  }
  const Ptr w = m.u32(w_word);
  if (w == 0) return;
  call(m, collision_polygon_bounds, w, mins, maxs);

  // Whether the candidate equals the surface plane or any border so far.
  auto already_present = [&] {
    if (call(m, patch_plane_equal, table_plane(surface), Ptr(candidate), Ptr(flipped)) != 0) return true;
    for (i32 k = 0; k < get(m, facet, PatchFacet::border_count); ++k)
      if (call(m, patch_plane_equal, table_plane(get(m, facet, PatchFacet::border_planes, u32(k))), Ptr(candidate),
               Ptr(flipped)) != 0)
        return true;
    return false;
  };
  // Writes the candidate into the next border slot and returns that slot,
  // or -1 when the facet has no slot left for it and its closing plane.
  auto add_candidate = [&](bool edge_bevel) -> i32 {
    const i32 n = get(m, facet, PatchFacet::border_count);
    if (n + 2 > kMaxFacetBorders) {
      engine_print_developer(m, self, kTextTooManyBevels);
      return -1;
    }
    const i32 index = call(m, patch_plane_for_equation, Ptr(candidate), Ptr(flipped));
    set(m, facet, PatchFacet::border_planes, index, u32(n));
    if (edge_bevel)
      for (i32 k = 0; k < n; ++k)
        if (get(m, facet, PatchFacet::border_planes, u32(k)) == index)
          engine_print_developer(m, self, kTextDuplicateBevel);
    set(m, facet, PatchFacet::border_no_adjust, 0, u32(n));
    set(m, facet, PatchFacet::border_inward, m.i32(flipped), u32(n));
    return n;
  };

  // Axial bevels.
  for (u32 axis = 0; axis < 3; ++axis) {
    for (int dir = -1; dir <= 1; dir += 2) {
      store3(m, candidate, 0, 0, 0);
      m.set_f32(candidate + 4 * axis, float(dir));
      m.set_f32(candidate + 12, dir == 1 ? m.f32(maxs + 4 * axis) : -m.f32(mins + 4 * axis));
      if (already_present()) continue;
      const i32 n = add_candidate(false);
      if (n >= 0) set(m, facet, PatchFacet::border_count, n + 1);
    }
  }

  // Edge bevels.
  const i32 count = get(m, w, CollisionPolygon::count);
  auto point = [&](i32 i) { return w + CollisionPolygon::points + 12 * u32(i); };
  for (i32 j = 0; j < count; ++j) {
    const i32 k = (j + 1) % count;
    for (u32 i = 0; i < 3; ++i)
      m.set_f32(edge + 4 * i, to_f32(component(m, point(j), i) - component(m, point(k), i)));
    if (less_ordered(call(m, vec3_normalize, Ptr(edge)), k_half(m))) continue;
    call(m, patch_snap_vector, Ptr(edge));
    bool along_axis = false;
    for (u32 i = 0; i < 3; ++i) {
      const u32 bits = m.u32(edge + 4 * i);
      if (bits == 0xbf800000u || bits == 0x3f800000u) along_axis = true;
    }
    if (along_axis) continue;
    for (u32 axis = 0; axis < 3; ++axis) {
      for (int dir = -1; dir <= 1; dir += 2) {
        store3(m, axis_vector, 0, 0, 0);
        m.set_f32(axis_vector + 4 * axis, float(dir));
        call(m, vec3_cross, Ptr(edge), Ptr(axis_vector), Ptr(candidate));
        if (less_ordered(call(m, vec3_normalize, Ptr(candidate)), k_half(m))) continue;
        m.set_f32(candidate + 12, to_f32(dot(m, point(j), candidate)));
        const double dist = m.f32(candidate + 12);
        bool cuts = false;
        for (i32 i = 0; i < count && !cuts; ++i)
          cuts = greater_ordered(dot(m, point(i), candidate) - dist, k_point_upper(m));
        if (cuts || already_present()) continue;
        const i32 n = add_candidate(true);
        if (n < 0) continue;
        // Keep the bevel only when some of the facet lies behind it.
        m.set_u32(w2_word, call(m, collision_polygon_copy, w));
        oriented_table_plane(m, get(m, facet, PatchFacet::border_planes, u32(n)),
                             get(m, facet, PatchFacet::border_inward, u32(n)) != 0, plane);
        call(m, collision_polygon_chop, Ptr(w2_word), Ptr(plane), m.f32(plane + 12), kClipEpsilon);
        if (m.u32(w2_word) == 0) {
          if (cvar_value(m, kCvarDeveloper) == 2) engine_print_developer(m, self, kTextBevelRejected);
        } else {
          call(m, collision_polygon_free, m.u32(w2_word));
          set(m, facet, PatchFacet::border_count, n + 1);
        }
      }
    }
  }
  call(m, collision_polygon_free, w);

  const i32 n = get(m, facet, PatchFacet::border_count);
  if (n >= kMaxFacetBorders) {
    engine_print_developer(m, self, kTextTooManyBevels);
    return;
  }
  set(m, facet, PatchFacet::border_planes, surface, u32(n));
  set(m, facet, PatchFacet::border_no_adjust, 0, u32(n));
  set(m, facet, PatchFacet::border_inward, 1, u32(n));
  set(m, facet, PatchFacet::border_count, n + 1);
}

}  // namespace engine
