// Patch grids of one level-of-detail group that meet along an edge take the
// same edge error values, so that the grid tessellator drops the same points
// on both sides and no crack opens between them.
#include "engine/renderer/world/world.h"
#include "engine/common/image_data.h"

namespace engine {

using namespace renderer::world;

namespace {


Ptr vertex(Ptr grid, i32 index) { return grid + kPatchVertexes + WorldVertex::size * u32(index); }
i32 width_of(const Machine& m, Ptr grid) { return get(m, grid, PatchGridSurface::Width{}); }
i32 height_of(const Machine& m, Ptr grid) { return get(m, grid, PatchGridSurface::Height{}); }

bool same_point(const Machine& m, Ptr a, Ptr b) {
  const double limit = m.f64(kSamePointLimit);
  for (u32 i = 0; i < 3; ++i)
    if (greater_ordered(std::fabs(double(m.f32(a + 4 * i)) - m.f32(b + 4 * i)), limit)) return false;
  return true;
}

bool same_group(const Machine& m, Ptr a, Ptr b) {
  if (!equal_or_unordered(get(m, a, PatchGridSurface::LodRadius{}), get(m, b, PatchGridSurface::LodRadius{})))
    return false;
  for (u32 i = 0; i < 3; ++i)
    if (!equal_or_unordered(get(m, a, PatchGridSurface::LodOrigin{}, i), get(m, b, PatchGridSurface::LodOrigin{}, i)))
      return false;
  return true;
}

template <class C>
bool row_merged(Machine& m, C, Ptr grid, i32 offset) {
  return C::call(m, render_patch_row_has_merged_points, grid, offset) != 0;
}
template <class C>
bool column_merged(Machine& m, C, Ptr grid, i32 offset) {
  return C::call(m, render_patch_column_has_merged_points, grid, offset) != 0;
}

// Copies `error`, the value of grid1's edge point `point`, to every inner
// edge point of grid2 that coincides with it. Returns whether any did.
template <class C>
bool share_point(Machine& m, C calls, Ptr point, u32 error, Ptr grid2) {
  bool touched = false;
  const i32 width = width_of(m, grid2), height = height_of(m, grid2);
  for (i32 edge = 0; edge < 2; ++edge) {
    const i32 offset = edge == 0 ? 0 : (height - 1) * width;
    if (row_merged(m, calls, grid2, offset)) continue;
    for (i32 l = 1; l <= width - 2; ++l) {
      if (!same_point(m, point, vertex(grid2, l + offset))) continue;
      m.set_u32(get(m, grid2, PatchGridSurface::WidthLodError{}) + 4 * u32(l), error);
      touched = true;
    }
  }
  for (i32 edge = 0; edge < 2; ++edge) {
    const i32 offset = edge == 0 ? 0 : width - 1;
    if (column_merged(m, calls, grid2, offset)) continue;
    for (i32 l = 1; l <= height - 2; ++l) {
      if (!same_point(m, point, vertex(grid2, width * l + offset))) continue;
      m.set_u32(get(m, grid2, PatchGridSurface::HeightLodError{}) + 4 * u32(l), error);
      touched = true;
    }
  }
  return touched;
}

// Grid1's edges against grid2's, its rows from `first_row` on; returns
// whether grid2 changed.
template <class C>
bool share_edges(Machine& m, C calls, Ptr grid1, Ptr grid2, u32 first_row = 0) {
  bool touched = false;
  const i32 width = width_of(m, grid1), height = height_of(m, grid1);
  const Ptr width_errors = get(m, grid1, PatchGridSurface::WidthLodError{});
  const Ptr height_errors = get(m, grid1, PatchGridSurface::HeightLodError{});
  for (u32 edge = first_row; edge < 2; ++edge) {
    const i32 offset = edge == 0 ? 0 : (height - 1) * width;
    if (row_merged(m, calls, grid1, offset)) continue;
    for (i32 k = 1; k <= width - 2; ++k)
      touched |= share_point(m, calls, vertex(grid1, k + offset), m.u32(width_errors + 4 * u32(k)), grid2);
  }
  for (i32 edge = 0; edge < 2; ++edge) {
    const i32 offset = edge == 0 ? 0 : width - 1;
    if (column_merged(m, calls, grid1, offset)) continue;
    for (i32 k = 1; k <= height - 2; ++k)
      touched |= share_point(m, calls, vertex(grid1, width * k + offset), m.u32(height_errors + 4 * u32(k)), grid2);
  }
  return touched;
}

// The matching of grid1 with a grid of its group that is not settled yet;
// `changed` starts as the routine's changed flag and is the row to begin at.
template <class C>
void match(Machine& m, C calls, i32 start, Ptr grid1, Ptr grid2, u32 changed = 0) {
  if (share_edges(m, calls, grid1, grid2, changed)) changed = 1;
  if (changed != 1) return;
  set(m, grid2, PatchGridSurface::LodFixed{}, 2);
  C::call(m, render_patch_share_lod_errors, start, grid2);
}

template <class C>
void share_from(Machine& m, C calls, i32 start, i32 from, Ptr grid1) {
  const i32 count = get(m, kWorld, WorldRecord::SurfaceCount{});
  for (i32 j = from; j < count; ++j) {
    const Ptr grid2 = get(m, world_surface(m, j), WorldSurface::Data{});
    if (m.i32(grid2) != kPatchType || get(m, grid2, PatchGridSurface::LodFixed{}) == 2) continue;
    if (!same_group(m, grid1, grid2)) continue;
    match(m, calls, start, grid1, grid2);
  }
}

}  // namespace

GUEST_CDECL(0x483320, render_patch_row_has_merged_points, i32, (Ptr grid, i32 offset)) {
  const i32 width = width_of(m, grid);
  for (i32 i = 1; i <= width - 2; ++i)
    for (i32 j = i + 1; j <= width - 2; ++j)
      if (same_point(m, vertex(grid, offset + i), vertex(grid, offset + j))) return 1;
  return 0;
}

GUEST_CDECL(0x4833b0, render_patch_column_has_merged_points, i32, (Ptr grid, i32 offset)) {
  const i32 width = width_of(m, grid), height = height_of(m, grid);
  for (i32 i = 1; i <= height - 2; ++i)
    for (i32 j = i + 1; j <= height - 2; ++j)
      if (same_point(m, vertex(grid, width * i + offset), vertex(grid, width * j + offset))) return 1;
  return 0;
}

GUEST_CDECL(0x4834a0, render_patch_share_lod_errors, void, (i32 start, Ptr grid1)) {
  share_from(m, Calls<0x4834a0>{}, start, start, grid1);
}

// The entry inside the routine where the matching of one candidate grid
// begins. It runs in the routine's own frame, entered by a jump: edi holds
// the giving grid, esi the candidate, ebp the value the matching's changed
// flag and first row counter start from; the frame holds the candidate's
// number, the saved registers, the return address and the arguments. It
// finishes the matching and the remaining candidates, then returns for the
// routine.
namespace patch_frame {
constexpr u32 kSavedEdi = 0x00, kSavedEsi = 0x04, kSavedEbp = 0x08, kSavedEbx = 0x0c;
constexpr u32 kCandidate = 0x10;
constexpr u32 kReturn = 0x24, kStart = 0x28;
}  // namespace patch_frame

GUEST_CDECL(0x48352b, render_patch_share_lod_errors_matching, Tail, ()) {
  using namespace patch_frame;
  const Ptr frame = m.esp;
  const Ptr grid1 = m.edi, grid2 = m.esi;
  const i32 start = m.i32(frame + kStart), candidate = m.i32(frame + kCandidate);
  match(m, Calls<0x48352b>{}, start, grid1, grid2, m.ebp);
  share_from(m, Calls<0x48352b>{}, start, candidate + 1, grid1);
  m.edi = m.u32(frame + kSavedEdi);
  m.esi = m.u32(frame + kSavedEsi);
  m.ebp = m.u32(frame + kSavedEbp);
  m.ebx = m.u32(frame + kSavedEbx);
  m.esp = frame + kReturn + 4;
  return {};
}

}  // namespace engine
