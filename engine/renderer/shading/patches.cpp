// Curved patches of the world map: the grid of control points refined where
// its spans bend more than the caller allows, moved onto the curve, thinned
// where it is flat, given normals, and handed out as a drawable grid.
#include "engine/renderer/renderer_services.h"
#include "engine/common/image_data.h"
#include "engine/renderer/shading/shading.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer;
using namespace renderer::shading;

namespace {

const ImageF64 kFlatLimit{kSamePointLimit};
constexpr Address kNeighbourSteps = 0x4fb9b4;
constexpr u32 kFlatBits = 0x4479c000;  // 999.0
const Literal kBadSizeFormat{"A curved patch of %i by %i control points can't be built: each side must have 1 to 65.\n"};

constexpr u32 kSide = u32(kPatchGridSide);
constexpr u32 kRowStride = kSide * MapVertex::size;

// The working frame: the grid, two error rows, their copy for the flip and
// three scratch vertexes.
constexpr u32 kGridBytes = kSide * kRowStride;
constexpr u32 kErrorsOffset = kGridBytes;
constexpr u32 kErrorsCopyOffset = kErrorsOffset + 2 * kSide * 4;
constexpr u32 kScratchOffset = kErrorsCopyOffset + 2 * kSide * 4;
constexpr u32 kFrameBytes = kScratchOffset + 3 * MapVertex::size + 2 * 12;

Ptr at(Ptr grid, i32 row, i32 column) { return grid + kRowStride * u32(row) + MapVertex::size * u32(column); }

void copy_vertex(Machine& m, Ptr to, Ptr from) {
  for (u32 k = 0; k < MapVertex::size; k += 4) m.set_u32(to + k, m.u32(from + k));
}
void swap_vertex(Machine& m, Ptr a, Ptr b) {
  for (u32 k = 0; k < MapVertex::size; k += 4) {
    const u32 t = m.u32(a + k);
    m.set_u32(a + k, m.u32(b + k));
    m.set_u32(b + k, t);
  }
}

struct Frame {
  Ptr grid, errors, copy, prev, next, mid, vector_a, vector_b;
  Ptr error(u32 row, i32 i) const { return errors + 4 * (kSide * row + u32(i)); }
};

}  // namespace

GUEST_CDECL(0x4972c0, render_map_vertex_midpoint, void, (Ptr a, Ptr b, Ptr out)) {
  const double half = m.f64(kHalfD);
  for (u32 k = 0; k < 28; k += 4) m.set_f32(out + k, to_f32((double(m.f32(a + k)) + m.f32(b + k)) * half));
  for (u32 k = 40; k < 44; ++k) m.set_u8(out + k, u8((u32(m.u8(a + k)) + m.u8(b + k)) >> 1));
}

GUEST_CDECL(0x497380, render_patch_grid_transpose, void, (i32 width, i32 height, Ptr grid)) {
  if (width > height) {
    for (i32 i = 0; i < height; ++i)
      for (i32 j = i + 1; j < width; ++j) {
        if (j < height) swap_vertex(m, at(grid, j, i), at(grid, i, j));
        else copy_vertex(m, at(grid, j, i), at(grid, i, j));
      }
  } else {
    for (i32 i = 0; i < width; ++i)
      for (i32 j = i + 1; j < height; ++j) {
        if (j < width) swap_vertex(m, at(grid, i, j), at(grid, j, i));
        else copy_vertex(m, at(grid, i, j), at(grid, j, i));
      }
  }
}

GUEST_CDECL(0x496500, render_patch_subdivide, Ptr, (i32 width, i32 height, float threshold, Ptr points)) {
  if (width < 1 || height < 1 || width > kPatchGridSide || height > kPatchGridSide)
    renderer_error(m, self, kErrorDrop, kBadSizeFormat.address(), width, height);
  StackBuffer frame_block(m, kFrameBytes);
  const Ptr base = frame_block;
  const Frame f{base,
                base + kErrorsOffset,
                base + kErrorsCopyOffset,
                base + kScratchOffset,
                base + kScratchOffset + 44,
                base + kScratchOffset + 88,
                base + kScratchOffset + 132,
                base + kScratchOffset + 144};
  const auto midpoint = [&](Ptr a, Ptr b, Ptr out) { call(m, render_map_vertex_midpoint, a, b, out); };
  const auto vf = [&](Ptr v, u32 k) { return double(m.f32(v + 4 * k)); };
  const double one = m.f64(kOneD);

  for (i32 i = 0; i < width; ++i)
    for (i32 j = 0; j < height; ++j) copy_vertex(m, at(f.grid, j, i), points + MapVertex::size * u32(j * width + i));

  for (u32 pass = 0; pass < 2; ++pass) {
    for (i32 i = 0; i < kPatchGridSide; ++i) m.set_f32(f.error(pass, i), 0.0f);
    for (i32 j = 0; j + 2 < width;) {
      double deviation = 0;
      const Ptr across = f.vector_a, chord = f.vector_b;
      for (i32 r = 0; r < height; ++r) {
        const Ptr p0 = at(f.grid, r, j), p1 = at(f.grid, r, j + 1), p2 = at(f.grid, r, j + 2);
        for (u32 k = 0; k < 3; ++k) {
          const float curve = to_f32(((vf(p0, k) + 2.0 * vf(p1, k)) + vf(p2, k)) * m.f64(kQuarterD));
          m.set_f32(across + 4 * k, to_f32(double(curve) - vf(p0, k)));
          m.set_f32(chord + 4 * k, to_f32(vf(p2, k) - vf(p0, k)));
        }
        call(m, vec3_normalize, chord);
        const double along = (vf(across, 0) * vf(chord, 0) + vf(across, 1) * vf(chord, 1)) + vf(across, 2) * vf(chord, 2);
        for (u32 k = 0; k < 3; ++k) m.set_f32(across + 4 * k, to_f32(vf(across, k) - vf(chord, k) * along));
        const double length = call(m, vec3_length, across);
        if (greater_ordered(length, deviation)) deviation = length;
      }
      if (less_ordered(deviation, kFlatLimit(m))) {
        m.set_u32(f.error(pass, j + 1), kFlatBits);
      } else if (width + 2 > kPatchGridSide || less_equal_ordered(deviation, threshold)) {
        m.set_f32(f.error(pass, j + 1), to_f32(one / deviation));
      } else {
        m.set_f32(f.error(pass, j + 2), to_f32(one / deviation));
        width += 2;
        for (i32 r = 0; r < height; ++r) {
          midpoint(at(f.grid, r, j), at(f.grid, r, j + 1), f.prev);
          midpoint(at(f.grid, r, j + 1), at(f.grid, r, j + 2), f.next);
          midpoint(f.prev, f.next, f.mid);
          for (i32 k = width - 1; k > j + 3; --k) copy_vertex(m, at(f.grid, r, k), at(f.grid, r, k - 2));
          copy_vertex(m, at(f.grid, r, j + 1), f.prev);
          copy_vertex(m, at(f.grid, r, j + 2), f.mid);
          copy_vertex(m, at(f.grid, r, j + 3), f.next);
        }
        continue;
      }
      j += 2;
    }
    call(m, render_patch_grid_transpose, width, height, f.grid);
    std::swap(width, height);
  }

  for (i32 c = 0; c < width; ++c) {
    if (height <= 1) break;
    for (i32 r = 1, n = 0; n < height / 2; r += 2, ++n) {
      midpoint(at(f.grid, r, c), at(f.grid, r + 1, c), f.prev);
      midpoint(at(f.grid, r, c), at(f.grid, r - 1, c), f.next);
      midpoint(f.prev, f.next, at(f.grid, r, c));
    }
  }
  for (i32 r = 0; r < height; ++r) {
    if (width <= 1) break;
    for (i32 c = 1, n = 0; n < width / 2; c += 2, ++n) {
      midpoint(at(f.grid, r, c), at(f.grid, r, c + 1), f.prev);
      midpoint(at(f.grid, r, c), at(f.grid, r, c - 1), f.next);
      midpoint(f.prev, f.next, at(f.grid, r, c));
    }
  }

  for (i32 i = 1; i < width - 1; ++i) {
    if (m.u32(f.error(0, i)) != kFlatBits) continue;
    for (i32 j = i + 1; j < width; ++j) {
      for (i32 r = 0; r < height; ++r) copy_vertex(m, at(f.grid, r, j - 1), at(f.grid, r, j));
      m.set_u32(f.error(0, j - 1), m.u32(f.error(0, j)));
    }
    --width;
  }
  for (i32 i = 1; i < height - 1; ++i) {
    if (m.u32(f.error(1, i)) != kFlatBits) continue;
    for (i32 j = i + 1; j < height; ++j) {
      for (i32 c = 0; c < width; ++c) copy_vertex(m, at(f.grid, j - 1, c), at(f.grid, j, c));
      m.set_u32(f.error(1, j - 1), m.u32(f.error(1, j)));
    }
    --height;
  }

  if (height > width) {
    call(m, render_patch_grid_transpose, width, height, f.grid);
    for (u32 k = 0; k < 2 * kSide; ++k) m.set_u32(f.copy + 4 * k, m.u32(f.errors + 4 * k));
    for (i32 i = 0; i < width; ++i) m.set_u32(f.error(1, i), m.u32(f.copy + 4 * u32(i)));
    for (i32 i = 0; i < height; ++i) m.set_u32(f.error(0, i), m.u32(f.copy + 4 * (kSide + u32(height - 1 - i))));
    std::swap(width, height);
    for (i32 r = 0; r < height; ++r)
      for (i32 c = 0; c < width / 2; ++c) swap_vertex(m, at(f.grid, r, c), at(f.grid, r, width - 1 - c));
  }

  // Normals from the neighbouring vertexes, across the seam of a closed patch.
  const auto distance = [&](Ptr a, Ptr b) {
    for (u32 k = 0; k < 3; ++k) m.set_f32(f.vector_a + 4 * k, to_f32(vf(a, k) - vf(b, k)));
    return call(m, vec3_length, f.vector_a);
  };
  bool wrap_width = true, wrap_height = true;
  for (i32 r = 0; r < height && wrap_width; ++r)
    wrap_width = less_equal_ordered(distance(at(f.grid, r, 0), at(f.grid, r, width - 1)), one);
  for (i32 c = 0; c < width && wrap_height; ++c)
    wrap_height = less_equal_ordered(distance(at(f.grid, 0, c), at(f.grid, height - 1, c)), one);
  {
    StackBuffer around_block(m, 8 * 12 + 2 * 12);
    const Ptr around = around_block, cross = around_block + 96, sum = around_block + 108;
    const double zero = m.f32(kZeroF);
    for (i32 c = 0; c < width; ++c)
      for (i32 r = 0; r < height; ++r) {
        const Ptr centre = at(f.grid, r, c);
        bool good[8] = {};
        for (u32 k = 0; k < 8; ++k) {
          const Ptr t = around + 12 * k;
          for (u32 q = 0; q < 3; ++q) m.set_f32(t + 4 * q, 0.0f);
          for (i32 dist = 1; dist <= 3; ++dist) {
            i32 x = c + m.i32(kNeighbourSteps + 8 * k) * dist, y = r + m.i32(kNeighbourSteps + 8 * k + 4) * dist;
            if (wrap_width) {
              if (x < 0) x += width - 1;
              else if (x >= width) x += 1 - width;
            }
            if (wrap_height) {
              if (y < 0) y += height - 1;
              else if (y >= height) y += 1 - height;
            }
            if (x < 0 || x >= width || y < 0 || y >= height) break;
            const Ptr other = at(f.grid, y, x);
            for (u32 q = 0; q < 3; ++q) m.set_f32(t + 4 * q, to_f32(vf(other, q) - vf(centre, q)));
            if (call(m, vec3_normalize_to, t, t) == zero) continue;
            good[k] = true;
            break;
          }
        }
        for (u32 q = 0; q < 3; ++q) m.set_f32(sum + 4 * q, 0.0f);
        for (u32 k = 0; k < 8; ++k) {
          const u32 next = (k + 1) % 8;
          if (!good[k] || !good[next]) continue;
          call(m, vec3_cross, around + 12 * next, around + 12 * k, cross);
          if (call(m, vec3_normalize_to, cross, cross) == zero) continue;
          for (u32 q = 0; q < 3; ++q) m.set_f32(sum + 4 * q, to_f32(vf(sum, q) + vf(cross, q)));
        }
        call(m, vec3_normalize_to, sum, MapVertex::Normal::at(centre));
      }
  }

  const Ptr patch = call_service<Ptr>(m, self, kAllocTag11, u32(width * height + 2) * MapVertex::size);
  const Ptr column_errors = call_service<Ptr>(m, self, kAllocTag11, u32(width) * 4);
  for (i32 i = 0; i < width; ++i) m.set_u32(column_errors + 4 * u32(i), m.u32(f.error(0, i)));
  const Ptr row_errors = call_service<Ptr>(m, self, kAllocTag11, u32(height) * 4);
  for (i32 i = 0; i < height; ++i) m.set_u32(row_errors + 4 * u32(i), m.u32(f.error(1, i)));
  set(m, patch, PatchGrid::ColumnErrors{}, column_errors);
  set(m, patch, PatchGrid::RowErrors{}, row_errors);
  set(m, patch, PatchGrid::Height{}, height);
  set(m, patch, PatchGrid::Width{}, width);
  set(m, patch, PatchGrid::SurfaceType{}, 3);
  const Ptr mins = PatchGrid::BoundsMin::at(patch), maxs = PatchGrid::BoundsMax::at(patch);
  call(m, bounds_clear, mins, maxs);
  for (i32 c = 0; c < width; ++c)
    for (i32 r = 0; r < height; ++r) {
      const Ptr out = patch + PatchGrid::kVertexes + MapVertex::size * u32(r * width + c);
      copy_vertex(m, out, at(f.grid, r, c));
      call(m, bounds_extend, out, mins, maxs);
    }
  const Ptr centre = PatchGrid::Centre::at(patch);
  for (u32 k = 0; k < 3; ++k) m.set_f32(centre + 4 * k, to_f32((vf(mins, k) + vf(maxs, k)) * m.f32(kHalfF)));
  for (u32 k = 0; k < 3; ++k) m.set_f32(f.vector_a + 4 * k, to_f32(vf(mins, k) - vf(centre, k)));
  const float radius = to_f32(call(m, vec3_length, f.vector_a));
  set(m, patch, PatchGrid::Radius{}, radius);
  set(m, patch, PatchGrid::LodRadius{}, radius);
  for (u32 k = 0; k < 3; ++k) m.set_u32(PatchGrid::LodCentre::at(patch, k), m.u32(centre + 4 * k));
  return patch;
}

}  // namespace engine
