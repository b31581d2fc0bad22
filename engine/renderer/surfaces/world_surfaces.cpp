// Tessellators of the world's surfaces and the scene's polygons: planar
// faces copied as they are stored, curved-patch grids reduced by distance
// and cut into strips that fit the batch, triangle surfaces kept to a detail
// level in their collapse order, and polygons as triangle fans.
#include <vector>

#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/image_constants.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/surfaces/surfaces.h"

namespace engine {

using namespace renderer;
using namespace renderer::surfaces;
namespace batch = renderer::backend::batch;

namespace {

constexpr Address kLodFraction = 0x487090;  // (centre, radius, scale, bias) -> fraction
constexpr Address kRadiusFactor = 0x4d6060;
constexpr Address kPatchLodVariable = 0xd3cf4c;
constexpr u32 kMaxPatchSide = 65;

// WorldDrawVertex, 44 bytes.
constexpr u32 kDrawVertexSize = 44, kDrawTexcoords = 0x0c, kDrawLightmap = 0x14, kDrawCollapse = 0x14;
constexpr u32 kDrawDetail = 0x18, kDrawNormal = 0x1c, kDrawColour = 0x28;

void copy_words(Machine& m, Ptr to, Ptr from, u32 words) {
  for (u32 i = 0; i < words; ++i) m.set_u32(to + 4 * i, m.u32(from + 4 * i));
}

u32 frame_light_bits(const Machine& m, Ptr surface, u32 first_word) {
  return m.u32(surface + first_word + 4 * m.u32(kFrameIndex));
}

}  // namespace

GUEST_CDECL(0x48f920, render_tess_polygon, void, (Ptr polygon)) {
  const i32 n = m.i32(polygon + 0xc);
  ensure_room(m, self, n, (2 * n - 4) + (n - 2), true);
  const u32 base = m.u32(batch::kVertexCount);
  const Ptr vertexes = m.u32(polygon + 0x10);
  for (i32 i = 0; i < n; ++i) {
    const Ptr from = vertexes + 24 * u32(i), v = base + u32(i);
    copy_words(m, batch::kPositions + 16 * v, from, 3);
    copy_words(m, batch::kTexcoords + 16 * v, from + 0xc, 2);
    m.set_u32(batch::kVertexColours + 4 * v, m.u32(from + 0x14));
  }
  for (i32 i = 0; i <= n - 3; ++i) {
    const u32 at = m.u32(batch::kIndexCount);
    m.set_u32(batch::kIndexes + 4 * at, base);
    m.set_u32(batch::kIndexes + 4 * at + 4, base + u32(i) + 1);
    m.set_u32(batch::kIndexes + 4 * at + 8, base + u32(i) + 2);
    m.set_u32(batch::kIndexCount, at + 3);
  }
  if (n > 0) m.set_u32(batch::kVertexCount, base + u32(n));
  m.set_u32(batch::kHasVertexColours, 1);
}

GUEST_CDECL(0x48fac0, render_tess_reduced_triangles, void, (Ptr surface)) {
  const u32 bits = frame_light_bits(m, surface, 4);
  merge_light_bits(m, bits);
  const i32 vertex_count = m.i32(surface + 0x3c), index_count = m.i32(surface + 0x34);
  const Ptr vertexes = m.u32(surface + 0x40), indexes = m.u32(surface + 0x38);
  const double fraction = routines::call_routine<double>(
      m, self, kLodFraction, surface + 0x24, to_f32(double(m.f32(surface + 0x30)) * m.f32(kRadiusFactor)),
      m.f32(vertexes + kDrawVertexSize + kDrawDetail), m.f32(vertexes + 2 * kDrawVertexSize + kDrawDetail));
  i32 keep = ftol(vertex_count * fraction);
  const double least = m.f32(vertexes + kDrawDetail);
  if (greater_ordered(least, keep)) keep = ftol(least);
  if (keep <= 0) return;
  if (keep > vertex_count) keep = vertex_count;
  ensure_room(m, self, keep, index_count, true);
  const u32 base = m.u32(batch::kVertexCount);

  if (keep == vertex_count) {
    const u32 at = m.u32(batch::kIndexCount);
    for (i32 j = 0; j < index_count; ++j) m.set_u32(batch::kIndexes + 4 * (at + u32(j)), base + m.u32(indexes + 4 * u32(j)));
    m.set_u32(batch::kIndexCount, at + u32(index_count));
  } else {
    // Every dropped vertex takes the kept vertex its collapse chain ends in;
    // a target that is not an earlier vertex collapses into vertex 0.
    std::vector<i32> remap(static_cast<std::size_t>(vertex_count));
    for (i32 i = 0; i < vertex_count; ++i) {
      if (i < keep) {
        remap[u32(i)] = i;
        continue;
      }
      const i32 target = m.i32(vertexes + kDrawVertexSize * u32(i) + kDrawCollapse);
      remap[u32(i)] = target >= 0 && target < i ? remap[u32(target)] : 0;
    }
    for (i32 t = 0; t + 2 < index_count; t += 3) {
      i32 corner[3];
      bool valid = true;
      for (u32 c = 0; c < 3; ++c) {
        const i32 index = m.i32(indexes + 4 * u32(t + i32(c)));
        valid = valid && index >= 0 && index < vertex_count;
        corner[c] = valid ? remap[u32(index)] : 0;
      }
      if (!valid || corner[0] == corner[1] || corner[1] == corner[2] || corner[2] == corner[0]) continue;
      const u32 at = m.u32(batch::kIndexCount);
      for (u32 c = 0; c < 3; ++c) m.set_u32(batch::kIndexes + 4 * (at + c), base + u32(corner[c]));
      m.set_u32(batch::kIndexCount, at + 3);
    }
  }

  const bool normals = normals_needed(m);
  for (i32 i = 0; i < keep; ++i) {
    const Ptr from = vertexes + kDrawVertexSize * u32(i), v = base + u32(i);
    copy_words(m, batch::kPositions + 16 * v, from, 3);
    copy_words(m, batch::kTexcoords + 16 * v, from + kDrawTexcoords, 2);
    m.set_u32(batch::kVertexColours + 4 * v, m.u32(from + kDrawColour));
    if (normals) copy_words(m, batch::kNormals + 16 * v, from + kDrawNormal, 3);
    m.set_u32(batch::kVertexLightBits + 4 * v, bits);
  }
  m.set_u32(batch::kHasVertexColours, 1);
  m.set_u32(batch::kVertexCount, base + u32(keep));
}

GUEST_CDECL(0x490e30, render_tess_world_face, void, (Ptr face)) {
  const i32 vertexes = m.i32(face + 0x20), indexes = m.i32(face + 0x24);
  ensure_room(m, self, vertexes, indexes, true);
  const u32 bits = frame_light_bits(m, face, 0x18);
  merge_light_bits(m, bits);
  const u32 vb = m.u32(batch::kVertexCount), ib = m.u32(batch::kIndexCount);
  const Ptr index_array = face + m.u32(face + 0x28);
  for (i32 j = indexes - 1; j >= 0; --j) m.set_u32(batch::kIndexes + 4 * (ib + u32(j)), vb + m.u32(index_array + 4 * u32(j)));
  m.set_u32(batch::kIndexCount, ib + u32(indexes));
  if (normals_needed(m))
    for (i32 k = 0; k < vertexes; ++k) copy_words(m, batch::kNormals + 16 * (vb + u32(k)), face + 4, 3);
  for (i32 k = 0; k < vertexes; ++k) {
    const Ptr from = face + 0x2c + 32 * u32(k), v = vb + u32(k);
    copy_words(m, batch::kPositions + 16 * v, from, 3);
    copy_words(m, batch::kTexcoords + 16 * v, from + 0xc, 4);
    m.set_u32(batch::kVertexColours + 4 * v, m.u32(from + 0x1c));
    m.set_u32(batch::kVertexLightBits + 4 * v, bits);
  }
  m.set_u32(batch::kVertexCount, vb + u32(vertexes));
}

GUEST_CDECL(0x491030, render_tess_world_patch, void, (Ptr patch)) {
  const u32 bits = frame_light_bits(m, patch, 4);
  merge_light_bits(m, bits);

  double lod[3];
  for (u32 i = 0; i < 3; ++i) lod[i] = m.f32(patch + 0x34 + 4 * i);
  double d = 0;
  for (u32 i = 0; i < 3; ++i) {
    const double world = to_f32(double(m.f32(kBackendOrientation + 4 * i)) +
                                 lod[0] * m.f32(kBackendOrientation + 0xc + 4 * i) +
                                 lod[1] * m.f32(kBackendOrientation + 0x18 + 4 * i) +
                                 lod[2] * m.f32(kBackendOrientation + 0x24 + 4 * i));
    d += to_f32(world - m.f32(kBackendView + 4 * i)) * double(m.f32(kBackendView + 0xc + 4 * i));
  }
  d = to_f32(d);
  if (less_ordered(d, m.f32(kZeroF))) d = -d;
  d = to_f32(d - m.f32(patch + 0x40));
  if (less_ordered(d, m.f32(kOneF))) d = m.f32(kOneF);
  const double threshold = to_f32(m.f32(m.u32(kPatchLodVariable) + 0x1c) / d);

  const i32 width = m.i32(patch + 0x48), height = m.i32(patch + 0x4c);
  if (width < 2 || height < 2 || width > i32(kMaxPatchSide) || height > i32(kMaxPatchSide)) return;
  auto choose = [&](i32 side, Ptr values) {
    std::vector<u32> list{0};
    for (i32 i = 1; i <= side - 2; ++i)
      if (less_equal_ordered(m.f32(values + 4 * u32(i)), threshold)) list.push_back(u32(i));
    list.push_back(u32(side - 1));
    return list;
  };
  const std::vector<u32> columns = choose(width, m.u32(patch + 0x50)), rows = choose(height, m.u32(patch + 0x54));
  const i32 w = i32(columns.size()), h = i32(rows.size());
  const Ptr points = patch + 0x58;

  i32 used = 0;
  for (;;) {
    const i32 vrows = (i32(batch::kMaxVertexes) - m.i32(batch::kVertexCount)) / w;
    const i32 irows = (i32(batch::kMaxIndexes) - m.i32(batch::kIndexCount)) / (6 * w);
    if (vrows < 2 || irows < 1) {
      routines::call_dispatched(m, self, render_batch_flush);
      routines::call_dispatched(m, self, render_batch_start, m.u32(batch::kShader), m.i32(batch::kFogNumber));
      continue;
    }
    i32 r_count = vrows >= irows + 1 ? irows : vrows - 1;
    if (used + r_count > h) r_count = h - used;
    const bool normals = normals_needed(m);
    const u32 base = m.u32(batch::kVertexCount);
    for (i32 r = 0; r < r_count; ++r) {
      for (i32 c = 0; c < w; ++c) {
        const Ptr p = points + kDrawVertexSize * (rows[u32(used + r)] * u32(width) + columns[u32(c)]);
        const u32 n = base + u32(r * w + c);
        copy_words(m, batch::kPositions + 16 * n, p, 3);
        copy_words(m, batch::kTexcoords + 16 * n, p + kDrawTexcoords, 4);
        if (normals) copy_words(m, batch::kNormals + 16 * n, p + kDrawNormal, 3);
        m.set_u32(batch::kVertexColours + 4 * n, m.u32(p + kDrawColour));
        m.set_u32(batch::kVertexLightBits + 4 * n, bits);
      }
    }
    u32 at = m.u32(batch::kIndexCount);
    for (i32 q = 0; q + 1 < r_count; ++q) {
      for (i32 j = 0; j + 1 < w; ++j) {
        const u32 a = base + u32(q * w + j);
        const u32 quad[6] = {a, a + u32(w), a + 1, a + 1, a + u32(w), a + u32(w) + 1};
        for (u32 k = 0; k < 6; ++k) m.set_u32(batch::kIndexes + 4 * at++, quad[k]);
      }
    }
    m.set_u32(batch::kIndexCount, at);
    m.set_u32(batch::kVertexCount, base + u32(r_count * w));
    used += r_count - 1;
    if (used >= h - 1) return;
  }
}

}  // namespace engine
