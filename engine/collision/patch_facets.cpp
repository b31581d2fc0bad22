// A subdivided patch grid becomes facets: one per flat cell or one per
// triangle, each bounded by its neighbours' planes or by edge planes, then
// validated, bevelled and copied out into the patch's collision record.
#include "engine/collision/internal.h"
#include "engine/memory/tagged_memory.h"

namespace engine {

using namespace collision_detail;

namespace {

constexpr Address kTextTooManyFacets = 0x4e3e10;
constexpr Address kTextBadEdge = 0x4e3e1c;
constexpr Address kTextNoCellPlane = 0x4e3e34;
constexpr Address kTextBorderSplitsCell = 0x4e3e58;
constexpr Address kTextBadTriangle = 0x4e3e88;
const ImageF32 kEdgePlaneRise{kEdgePlaneRiseAt};
const ImageF32 kWidestFacet{kSquareHalfSizeAt};

// Entry [i][j][t] of the cell-plane array.
Ptr cell_plane(Ptr cell_planes, i32 i, i32 j, i32 t) {
  return cell_planes + u32(((i * kMaxGridSize + j) * 2 + t) * 4);
}

Ptr facet_entry(i32 index) { return kPatchFacetTable + u32(index) * PatchFacet::size; }

}  // namespace

GUEST_CDECL(0x428cc0, patch_grid_plane, i32, (Ptr cell_planes, i32 i, i32 j, i32 t)) {
  const i32 own = m.i32(cell_plane(cell_planes, i, j, t));
  if (own != -1) return own;
  const i32 other = m.i32(cell_plane(cell_planes, i, j, 1 - t));
  if (other != -1) return other;
  engine_print(m, self, kTextNoCellPlane);
  return -1;
}

GUEST_CDECL(0x4289a0, patch_edge_plane, i32, (Ptr grid, Ptr cell_planes, i32 i, i32 j, i32 k)) {
  if (u32(k) > 5) com_error(m, self, kErrorDrop, kTextBadEdge);
  struct Edge {
    i32 di1, dj1, di2, dj2, triangle;
    bool reversed;  // the points go as p2, p1, up
  };
  static constexpr Edge edges[6] = {
      {0, 0, 1, 0, 0, false}, {1, 0, 1, 1, 0, false}, {0, 1, 1, 1, 1, true},
      {0, 0, 0, 1, 1, true},  {1, 1, 0, 0, 0, false}, {0, 0, 1, 1, 1, false},
  };
  const Edge& e = edges[k];
  const Ptr p1 = grid_point(grid, i + e.di1, j + e.dj1);
  const Ptr p2 = grid_point(grid, i + e.di2, j + e.dj2);
  const i32 plane = call(m, patch_grid_plane, cell_planes, i, j, e.triangle);
  // With no plane on either triangle there is no direction to stand the
  // edge plane on.
  if (plane == -1) return -1;
  StackBuffer up(m, 12);
  const double rise = kEdgePlaneRise(m);
  for (u32 a = 0; a < 3; ++a)
    m.set_f32(up + 4 * a, to_f32(component(m, p1, a) + rise * component(m, table_plane(plane), a)));
  return e.reversed ? call(m, patch_plane_for_points, p2, p1, Ptr(up))
                    : call(m, patch_plane_for_points, p1, p2, Ptr(up));
}

GUEST_CDECL(0x428f90, patch_point_plane_side, i32, (Ptr point, i32 plane)) {
  if (plane == -1) return 2;
  const Ptr entry = table_plane(plane);
  const double d = dot(m, point, entry) - double(get(m, entry, PatchPlane::dist));
  if (greater_ordered(d, k_point_upper(m))) return 0;
  if (less_ordered(d, k_point_lower(m))) return 1;
  return 2;
}

GUEST_CDECL(0x428d10, patch_facet_set_border_inward, void, (Ptr facet, Ptr grid, Ptr, i32 i, i32 j, i32 which)) {
  Ptr points[4];
  i32 count;
  if (which == -1) {
    points[0] = grid_point(grid, i, j);
    points[1] = grid_point(grid, i + 1, j);
    points[2] = grid_point(grid, i + 1, j + 1);
    points[3] = grid_point(grid, i, j + 1);
    count = 4;
  } else if (which == 0) {
    points[0] = grid_point(grid, i, j);
    points[1] = grid_point(grid, i + 1, j);
    points[2] = grid_point(grid, i + 1, j + 1);
    count = 3;
  } else if (which == 1) {
    points[0] = grid_point(grid, i + 1, j + 1);
    points[1] = grid_point(grid, i, j + 1);
    points[2] = grid_point(grid, i, j);
    count = 3;
  } else {
    com_error(m, self, kErrorFatal, kTextBadTriangle);
  }
  for (i32 k = 0; k < get(m, facet, PatchFacet::border_count); ++k) {
    i32 fronts = 0, backs = 0;
    for (i32 p = 0; p < count; ++p) {
      const i32 side = call(m, patch_point_plane_side, points[p], get(m, facet, PatchFacet::border_planes, u32(k)));
      if (side == 0) ++fronts;
      if (side == 1) ++backs;
    }
    if (fronts != 0 && backs == 0) {
      set(m, facet, PatchFacet::border_inward, 1, u32(k));
    } else if (backs != 0 && fronts == 0) {
      set(m, facet, PatchFacet::border_inward, 0, u32(k));
    } else if (fronts == 0 && backs == 0) {
      set(m, facet, PatchFacet::border_planes, -1, u32(k));
    } else {
      engine_print_developer(m, self, kTextBorderSplitsCell);
      set(m, facet, PatchFacet::border_inward, 0, u32(k));
      if (m.i32(kPatchDebugBlockSet) == 0) {
        m.set_i32(kPatchDebugBlockSet, 1);
        copy_bytes(m, kPatchDebugBlockPoints, grid_point(grid, i, j), 12);
        copy_bytes(m, kPatchDebugBlockPoints + 12, grid_point(grid, i + 1, j), 12);
        copy_bytes(m, kPatchDebugBlockPoints + 24, grid_point(grid, i + 1, j + 1), 12);
        copy_bytes(m, kPatchDebugBlockPoints + 36, grid_point(grid, i, j + 1), 12);
      }
    }
  }
}

GUEST_CDECL(0x428ff0, patch_facet_validate, i32, (Ptr facet)) {
  const i32 surface = get(m, facet, PatchFacet::surface_plane);
  if (surface == -1) return 0;
  StackBuffer locals(m, 16 + 4 + 24);
  const Ptr plane = locals, w_word = locals + 16, mins = locals + 20, maxs = locals + 32;
  copy_bytes(m, plane, table_plane(surface), 16);
  m.set_u32(w_word, call(m, collision_polygon_for_plane, Ptr(plane), m.f32(plane + 12)));
  for (i32 j = 0; j < get(m, facet, PatchFacet::border_count) && m.u32(w_word) != 0; ++j) {
    const i32 border = get(m, facet, PatchFacet::border_planes, u32(j));
    if (border == -1) {
      call(m, collision_polygon_free, m.u32(w_word));
      return 0;
    }
    const Ptr source = table_plane(border);
    if (get(m, facet, PatchFacet::border_inward, u32(j)) != 0) {
      copy_bytes(m, plane, source, 16);
    } else {
      for (u32 a = 0; a < 3; ++a)
        m.set_f32(plane + 4 * a, to_f32(component(m, kZeroVector, a) - component(m, source, a)));
      m.set_f32(plane + 12, -m.f32(source + 12));
    }
    call(m, collision_polygon_chop, Ptr(w_word), Ptr(plane), m.f32(plane + 12), kClipEpsilon);
  }
  const Ptr w = m.u32(w_word);
  if (w == 0) return 0;
  call(m, collision_polygon_bounds, w, Ptr(mins), Ptr(maxs));
  call(m, collision_polygon_free, w);
  for (u32 a = 0; a < 3; ++a)
    if (greater_ordered(double(m.f32(maxs + 4 * a)) - m.f32(mins + 4 * a), kWidestFacet(m))) return 0;
  return 1;
}

GUEST_CDECL(0x4281c0, patch_collision_from_grid, void, (Ptr grid, Ptr collision)) {
  m.set_i32(kPatchPlaneCount, 0);
  m.set_i32(kPatchFacetCount, 0);
  StackBuffer cell_planes(m, kMaxGridSize * kMaxGridSize * 2 * 4);
  const i32 width = get(m, grid, PatchGrid::width), height = get(m, grid, PatchGrid::height);
  const bool wrap_width = get(m, grid, PatchGrid::wrap_width) != 0;
  const bool wrap_height = get(m, grid, PatchGrid::wrap_height) != 0;
  auto P = [&](i32 i, i32 j) { return grid_point(grid, i, j); };
  auto plane_of = [&](i32 i, i32 j, i32 t) { return m.i32(cell_plane(cell_planes, i, j, t)); };

  for (i32 i = 0; i < width - 1; ++i)
    for (i32 j = 0; j < height - 1; ++j) {
      m.set_i32(cell_plane(cell_planes, i, j, 0),
                call(m, patch_plane_for_points, P(i, j), P(i + 1, j), P(i + 1, j + 1)));
      m.set_i32(cell_plane(cell_planes, i, j, 1),
                call(m, patch_plane_for_points, P(i + 1, j + 1), P(i, j + 1), P(i, j)));
    }

  // Takes the next facet entry, zeroed; the table holds 1024.
  auto next_facet = [&] {
    const i32 count = m.i32(kPatchFacetCount);
    if (count == kMaxPatchFacets) com_error(m, self, kErrorDrop, kTextTooManyFacets);
    const Ptr facet = facet_entry(count);
    fill_bytes(m, facet, 0, PatchFacet::size);
    return facet;
  };
  auto finish_facet = [&](Ptr facet, i32 i, i32 j, i32 which) {
    call(m, patch_facet_set_border_inward, facet, grid, Ptr(cell_planes), i, j, which);
    if (call(m, patch_facet_validate, facet) == 0) return;
    call(m, patch_facet_add_bevels, facet);
    m.set_i32(kPatchFacetCount, m.i32(kPatchFacetCount) + 1);
  };
  auto set_border = [&](Ptr facet, u32 slot, i32 plane, i32 no_adjust) {
    set(m, facet, PatchFacet::border_planes, plane, slot);
    set(m, facet, PatchFacet::border_no_adjust, no_adjust, slot);
  };

  for (i32 i = 0; i < width - 1; ++i)
    for (i32 j = 0; j < height - 1; ++j) {
      const i32 g0 = plane_of(i, j, 0), g1 = plane_of(i, j, 1);
      i32 b[4], a[4];
      // Borders in the order 0, 2, 3, 1: the neighbour's triangle across
      // the edge, or an edge plane where there is none or it is our own.
      auto settle = [&](i32 position, i32 neighbour, i32 own) {
        b[position] = neighbour;
        a[position] = neighbour == own ? 1 : 0;
        if (b[position] == -1 || a[position] == 1)
          b[position] = call(m, patch_edge_plane, grid, Ptr(cell_planes), i, j, position);
      };
      settle(0, j > 0 ? plane_of(i, j - 1, 1) : wrap_height ? plane_of(i, height - 2, 1) : -1, g0);
      settle(2, j < height - 2 ? plane_of(i, j + 1, 0) : wrap_height ? plane_of(i, 0, 0) : -1, g1);
      settle(3, i > 0 ? plane_of(i - 1, j, 0) : wrap_width ? plane_of(width - 2, j, 0) : -1, g1);
      settle(1, i < width - 2 ? plane_of(i + 1, j, 1) : wrap_width ? plane_of(0, j, 1) : -1, g0);

      Ptr facet = next_facet();
      if (g0 == g1) {
        if (g0 == -1) continue;
        set(m, facet, PatchFacet::surface_plane, g0);
        set(m, facet, PatchFacet::border_count, 4);
        for (u32 slot = 0; slot < 4; ++slot) set_border(facet, slot, b[slot], a[slot]);
        finish_facet(facet, i, j, -1);
        continue;
      }
      set(m, facet, PatchFacet::surface_plane, g0);
      set(m, facet, PatchFacet::border_count, 3);
      set_border(facet, 0, b[0], a[0]);
      set_border(facet, 1, b[1], a[1]);
      i32 diagonal = g1 != -1 ? g1 : b[2] != -1 ? b[2] : call(m, patch_edge_plane, grid, Ptr(cell_planes), i, j, 4);
      set_border(facet, 2, diagonal, 0);
      finish_facet(facet, i, j, 0);

      facet = next_facet();
      set(m, facet, PatchFacet::surface_plane, g1);
      set(m, facet, PatchFacet::border_count, 3);
      set_border(facet, 0, b[2], a[2]);
      set_border(facet, 1, b[3], a[3]);
      diagonal = g0 != -1 ? g0 : b[0] != -1 ? b[0] : call(m, patch_edge_plane, grid, Ptr(cell_planes), i, j, 5);
      set_border(facet, 2, diagonal, 0);
      finish_facet(facet, i, j, 1);
    }

  const i32 planes = m.i32(kPatchPlaneCount), facets = m.i32(kPatchFacetCount);
  set(m, collision, PatchCollision::plane_count, planes);
  set(m, collision, PatchCollision::facet_count, facets);
  const Ptr facet_block = call(m, tagmem_alloc_map, facets * i32(PatchFacet::size));
  set(m, collision, PatchCollision::facets, facet_block);
  if (facet_block != 0) copy_bytes(m, facet_block, kPatchFacetTable, u32(facets) * PatchFacet::size);
  const Ptr plane_block = call(m, tagmem_alloc_map, planes * i32(PatchPlane::size));
  set(m, collision, PatchCollision::planes, plane_block);
  if (plane_block != 0) copy_bytes(m, plane_block, kPatchPlaneTable, u32(planes) * PatchPlane::size);
}

}  // namespace engine
