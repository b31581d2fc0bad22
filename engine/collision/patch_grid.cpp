// Curved patches: the control-point grid is subdivided column-wise until
// each curve segment is flat within the tolerance, cleaned of duplicate
// columns, transposed and treated the same way the other way round, and
// the final grid becomes the patch's collision record.
#include "engine/collision/internal.h"
#include "engine/memory/tagged_memory.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace collision_detail;

namespace {

constexpr Address kTextBadSize = 0x4e3dd8;
constexpr Address kTextEvenSize = 0x4e3d94;
constexpr Address kTextTooLarge = 0x4e3d60;

void copy_point(Machine& m, Ptr to, Ptr from) { copy_bytes(m, to, from, 12); }

// Moves columns `from`..width-1 one place left in every row.
void remove_column(Machine& m, Ptr grid, i32 column) {
  const i32 width = get(m, grid, PatchGrid::width), height = get(m, grid, PatchGrid::height);
  for (i32 j = 0; j < height; ++j)
    for (i32 k = column + 1; k < width; ++k) copy_point(m, grid_point(grid, k - 1, j), grid_point(grid, k, j));
  set(m, grid, PatchGrid::width, width - 1);
}

}  // namespace

GUEST_CDECL(0x427cb0, patch_grid_set_wrap_width, void, (Ptr grid)) {
  const i32 width = get(m, grid, PatchGrid::width), height = get(m, grid, PatchGrid::height);
  for (i32 j = 0; j < height; ++j)
    for (u32 k = 0; k < 3; ++k) {
      const double d = component(m, grid_point(grid, 0, j), k) - component(m, grid_point(grid, width - 1, j), k);
      if (less_ordered(d, k_point_lower(m)) || greater_ordered(d, k_point_upper(m))) {
        set(m, grid, PatchGrid::wrap_width, 0);
        return;
      }
    }
  set(m, grid, PatchGrid::wrap_width, 1);
}

GUEST_CDECL(0x427f30, patch_needs_subdivision, i32, (Ptr a, Ptr b, Ptr c, float tolerance)) {
  const double half = k_half(m);
  StackBuffer delta(m, 12);
  for (u32 k = 0; k < 3; ++k) {
    const double ak = component(m, a, k), bk = component(m, b, k), ck = component(m, c, k);
    const float chord_mid = to_f32((ak + ck) * half);
    const float curve_mid = to_f32(((ak + bk) + (ck + bk)) * half * half);
    m.set_f32(delta + 4 * k, to_f32(double(curve_mid) - chord_mid));
  }
  const double distance = call(m, vec3_length, Ptr(delta));
  return less_or_unordered(distance, tolerance) ? 0 : 1;
}

GUEST_CDECL(0x427ff0, patch_subdivide_curve, void, (Ptr a, Ptr b, Ptr c, Ptr out1, Ptr out2, Ptr out3)) {
  const double half = k_half(m);
  for (u32 k = 0; k < 3; ++k) {
    const double ak = component(m, a, k), bk = component(m, b, k), ck = component(m, c, k);
    const float first = to_f32((ak + bk) * half);
    const double third = (ck + bk) * half;
    m.set_f32(out1 + 4 * k, first);
    m.set_f32(out3 + 4 * k, to_f32(third));
    m.set_f32(out2 + 4 * k, to_f32((third + first) * half));
  }
}

GUEST_CDECL(0x427d50, patch_grid_subdivide_columns, void, (Ptr grid, float tolerance)) {
  i32 i = 0;
  while (i < get(m, grid, PatchGrid::width) - 2) {
    const i32 width = get(m, grid, PatchGrid::width), height = get(m, grid, PatchGrid::height);
    bool needed = false;
    for (i32 j = 0; j < height && !needed; ++j)
      needed = call(m, patch_needs_subdivision, grid_point(grid, i, j), grid_point(grid, i + 1, j),
                    grid_point(grid, i + 2, j), tolerance) != 0;
    if (!needed) {
      remove_column(m, grid, i + 1);
      ++i;
      continue;
    }
    // The grid holds 129 columns: a segment that would need more stays as
    // it is.
    if (width + 2 > kMaxGridSize) {
      i += 2;
      continue;
    }
    StackBuffer curve(m, 36);
    const Ptr prev = curve, mid = curve + 12, next = curve + 24;
    for (i32 j = 0; j < height; ++j) {
      copy_point(m, prev, grid_point(grid, i, j));
      copy_point(m, mid, grid_point(grid, i + 1, j));
      copy_point(m, next, grid_point(grid, i + 2, j));
      for (i32 k = width - 1; k >= i + 2; --k) copy_point(m, grid_point(grid, k + 2, j), grid_point(grid, k, j));
      call(m, patch_subdivide_curve, Ptr(prev), Ptr(mid), Ptr(next), grid_point(grid, i + 1, j),
           grid_point(grid, i + 2, j), grid_point(grid, i + 3, j));
    }
    set(m, grid, PatchGrid::width, width + 2);
  }
}

GUEST_CDECL(0x428140, patch_points_equal, i32, (Ptr a, Ptr b)) {
  for (u32 k = 0; k < 3; ++k) {
    const double d = component(m, a, k) - component(m, b, k);
    if (less_ordered(d, k_point_lower(m)) || greater_ordered(d, k_point_upper(m))) return 0;
  }
  return 1;
}

GUEST_CDECL(0x428060, patch_grid_remove_degenerate_columns, void, (Ptr grid)) {
  i32 i = 0;
  while (i < get(m, grid, PatchGrid::width) - 1) {
    const i32 height = get(m, grid, PatchGrid::height);
    bool equal = true;
    for (i32 j = 0; j < height && equal; ++j)
      equal = call(m, patch_points_equal, grid_point(grid, i, j), grid_point(grid, i + 1, j)) != 0;
    if (equal)
      remove_column(m, grid, i + 1);
    else
      ++i;
  }
}

GUEST_CDECL(0x427b00, patch_grid_transpose, void, (Ptr grid)) {
  const i32 width = get(m, grid, PatchGrid::width), height = get(m, grid, PatchGrid::height);
  auto swap = [&](Ptr a, Ptr b) {
    u8 t[12];
    std::memcpy(t, m.ptr(a), 12);
    copy_point(m, a, b);
    std::memcpy(m.ptr(b), t, 12);
  };
  if (width > height) {
    for (i32 i = 0; i < height; ++i)
      for (i32 j = i + 1; j < width; ++j) {
        if (j < height)
          swap(grid_point(grid, i, j), grid_point(grid, j, i));
        else
          copy_point(m, grid_point(grid, i, j), grid_point(grid, j, i));
      }
  } else {
    for (i32 i = 0; i < width; ++i)
      for (i32 j = i + 1; j < height; ++j) {
        if (j < width)
          swap(grid_point(grid, j, i), grid_point(grid, i, j));
        else
          copy_point(m, grid_point(grid, j, i), grid_point(grid, i, j));
      }
  }
  set(m, grid, PatchGrid::width, height);
  set(m, grid, PatchGrid::height, width);
  const i32 wrap_width = get(m, grid, PatchGrid::wrap_width);
  set(m, grid, PatchGrid::wrap_width, get(m, grid, PatchGrid::wrap_height));
  set(m, grid, PatchGrid::wrap_height, wrap_width);
}

GUEST_CDECL(0x4278c0, patch_collision_generate, Ptr, (i32 width, i32 height, Ptr points, float tolerance)) {
  if (width <= 2 || height <= 2 || points == 0) com_error(m, self, kErrorDrop, kTextBadSize, width, height, points);
  if ((width & 1) == 0 || (height & 1) == 0) com_error(m, self, kErrorDrop, kTextEvenSize);
  if (width > kMaxGridSize || height > kMaxGridSize) com_error(m, self, kErrorDrop, kTextTooLarge);

  StackBuffer grid(m, PatchGrid::size);
  set(m, grid, PatchGrid::width, width);
  set(m, grid, PatchGrid::height, height);
  set(m, grid, PatchGrid::wrap_width, 0);
  set(m, grid, PatchGrid::wrap_height, 0);
  for (i32 i = 0; i < width; ++i)
    for (i32 j = 0; j < height; ++j) copy_point(m, grid_point(grid, i, j), points + u32(j * width + i) * 12);

  call(m, patch_grid_set_wrap_width, Ptr(grid));
  call(m, patch_grid_subdivide_columns, Ptr(grid), tolerance);
  call(m, patch_grid_remove_degenerate_columns, Ptr(grid));
  call(m, patch_grid_transpose, Ptr(grid));
  call(m, patch_grid_set_wrap_width, Ptr(grid));
  call(m, patch_grid_subdivide_columns, Ptr(grid), tolerance);
  call(m, patch_grid_remove_degenerate_columns, Ptr(grid));

  const Ptr collision = call(m, tagmem_alloc_map, i32(PatchCollision::size));
  const Ptr mins = PatchCollision::mins.at(collision), maxs = PatchCollision::maxs.at(collision);
  for (u32 k = 0; k < 3; ++k) {
    m.set_u32(mins + 4 * k, kEmptyBoundsMin);
    m.set_u32(maxs + 4 * k, kEmptyBoundsMax);
  }
  const i32 final_width = get(m, grid, PatchGrid::width), final_height = get(m, grid, PatchGrid::height);
  for (i32 i = 0; i < final_width; ++i)
    for (i32 j = 0; j < final_height; ++j) call(m, bounds_extend, grid_point(grid, i, j), mins, maxs);
  m.set_i32(kPatchCellTotal, m.i32(kPatchCellTotal) + (final_width - 1) * (final_height - 1));

  call(m, patch_collision_from_grid, Ptr(grid), collision);

  const double margin = m.f32(kOneF);
  for (u32 k = 0; k < 3; ++k) {
    m.set_f32(mins + 4 * k, to_f32(component(m, mins, k) - margin));
    m.set_f32(maxs + 4 * k, to_f32(component(m, maxs, k) + margin));
  }
  return collision;
}

}  // namespace engine
