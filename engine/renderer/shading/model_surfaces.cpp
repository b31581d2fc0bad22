// Mesh and skeletal model surfaces: packed mesh vertexes decoded and blended
// between two frames, skinned skeletal vertexes, and the level of detail
// that keeps part of a surface's vertexes and folds the rest onto them.
#include <vector>

#include "engine/renderer/shading/shading.h"
#include "engine/common/image_data.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer::shading;
using renderer::backend::kBackEndViewPortal;

namespace {

constexpr Address kSkeletonHeader = 0x44a160;  // (skeleton handle) -> header
const ImageF32 kBoneAxisLength{kLightSortLimit};
constexpr u32 kCollapseCapacity = 1200;

struct Decoded {
  double x, y, z;
};

// The unit normal of a packed normal word, from the sine table.
Decoded decode_normal(const Machine& m, u16 word) {
  const u32 ia = 4u * (word >> 8), ib = 4u * (word & 0xff);
  return {sine(m, (ia + 256) & 1020) * sine(m, ib), sine(m, ia) * sine(m, ib), sine(m, (ib + 256) & 1023)};
}

Ptr frame_vertexes(const Machine& m, Ptr surface, i32 frame) {
  return surface + u32(m.i32(surface + 0x60)) + u32(frame * m.i32(surface + 0x48)) * 8;
}

// How many of a surface's vertexes the entity's detail factor keeps; -1
// when nothing is drawn.
i32 detail_count(const Machine& m, Ptr entity, i32 vertexes, i32 least) {
  const float factor = m.i32(kBackEndViewPortal) != 0 ? get(m, entity, EntityRecord::DetailFactorSecond{})
                                              : get(m, entity, EntityRecord::DetailFactor{});
  i32 count = ftol(double(vertexes) * factor);
  if (count < least) {
    count = least;
    if (count <= 0) return -1;
  }
  return count > vertexes ? vertexes : count;
}

// Whether the surface's triangles can be folded for `count` vertexes in
// the collapse table's room.
bool fits_collapse_table(i32 count, i32 vertexes) { return count == vertexes || vertexes <= i32(kCollapseCapacity); }

// Appends the surface's triangles, folded onto the first `count` vertexes.
void append_triangles(Machine& m, i32 count, i32 vertexes, i32 triangles, Ptr indexes, Ptr collapse, i32 base) {
  i32 used = m.i32(kBatchIndexCount);
  if (count == vertexes) {
    for (i32 k = 0; k < 3 * triangles; ++k) m.set_i32(kBatchIndexes + 4 * u32(used++), m.i32(indexes + 4 * u32(k)) + base);
    m.set_i32(kBatchIndexCount, used);
    return;
  }
  std::vector<i32> table(std::size_t(vertexes > 0 ? vertexes : 0));
  const auto folded = [&](i32 j) { return j >= 0 && j < vertexes ? table[std::size_t(j)] : 0; };
  for (i32 j = 0; j < vertexes; ++j) table[std::size_t(j)] = j < count ? j : folded(m.i32(collapse + 4 * u32(j)));
  for (i32 t = 0; t < triangles; ++t) {
    const Ptr tri = indexes + 12 * u32(t);
    const i32 a = folded(m.i32(tri)), b = folded(m.i32(tri + 4)), c = folded(m.i32(tri + 8));
    if (a == b || b == c || c == a) continue;
    m.set_i32(kBatchIndexes + 4 * u32(used), a + base);
    m.set_i32(kBatchIndexes + 4 * u32(used + 1), b + base);
    m.set_i32(kBatchIndexes + 4 * u32(used + 2), c + base);
    used += 3;
    m.set_i32(kBatchIndexCount, used);
  }
}

struct BoneMatrix {
  double translation[3];
  double rows[3][3];
};
BoneMatrix bone(const Machine& m, Ptr b) {
  BoneMatrix r{};
  for (u32 k = 0; k < 3; ++k) {
    r.translation[k] = m.f32(b + 0x10 + 4 * k);
    for (u32 c = 0; c < 3; ++c) r.rows[k][c] = m.f32(b + 0x1c + 12 * k + 4 * c);
  }
  return r;
}

template <Address Caller>
void draw_bones(Machine& m, Ptr entity, Ptr header, Ptr bones) {
  using C = Calls<Caller>;
  const Ptr mark = EntityRecord::DetailFactor::at(entity);
  if (m.u32(mark) == f32_bits(-1.0f)) return;
  m.set_f32(mark, -1.0f);
  C::template call_address<Cdecl, void>(m, kBindTexture, m.u32(kWhiteImage));
  const auto colour = [&](float r, float g, float b) { C::template call_slot<Stdcall, void>(m, kGlColor3f, r, g, b); };
  const auto vertex = [&](const double (&p)[3]) {
    C::template call_slot<Stdcall, void>(m, kGlVertex3f, to_f32(p[0]), to_f32(p[1]), to_f32(p[2]));
  };
  colour(0, 1, 1);
  C::template call_slot<Stdcall, void>(m, kGlBegin, 1u);
  const double length = kBoneAxisLength(m);
  const Ptr records = header + u32(m.i32(header + 0x50));
  for (i32 b = 0; b < m.i32(header + 0x4c); ++b) {
    const BoneMatrix matrix = bone(m, bones + 64 * u32(b));
    for (u32 axis = 0; axis < 3; ++axis) {
      colour(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
      vertex(matrix.translation);
      double end[3];
      for (u32 k = 0; k < 3; ++k) end[k] = matrix.translation[k] + length * matrix.rows[axis][k];
      vertex(end);
    }
    const i32 parent = m.i32(records + 72 * u32(b));
    if (parent != -1) {
      colour(0, 1, 1);
      vertex(bone(m, bones + 64 * u32(parent)).translation);
      vertex(matrix.translation);
    }
  }
  C::template call_slot<Stdcall, void>(m, kGlEnd);
}

}  // namespace

GUEST_CDECL(0x495660, render_mesh_lerp_vertexes, void,
            (Ptr new_surface, Ptr old_surface, Ptr new_frame, Ptr old_frame, float back_lerp, Ptr offset, float scale,
             i32 count)) {
  const Ptr entity = m.u32(kBackEntity);
  const double back = back_lerp, front_exact = m.f64(kOneD) - back;
  const float front = to_f32(front_exact);
  const float s[3] = {to_f32(double(scale) * (double(m.f32(new_frame + 0x18)) * front_exact)),
                      to_f32(double(scale) * (double(m.f32(new_frame + 0x1c)) * front)),
                      to_f32(double(scale) * (double(m.f32(new_frame + 0x20)) * front))};
  const Ptr fresh = frame_vertexes(m, new_surface, get(m, entity, EntityRecord::NewFrame{}));
  const u32 first = u32(vertex_count(m));
  if (equal_or_unordered(back, 0.0)) {
    for (i32 i = 0; i < count; ++i) {
      const Ptr v = fresh + 8 * u32(i), p = position(first + u32(i)), n = normal(first + u32(i));
      for (u32 k = 0; k < 3; ++k)
        m.set_f32(p + 4 * k, to_f32(double(m.f32(offset + 4 * k)) +
                                    (double(m.f32(new_frame + 0x24 + 4 * k)) * scale + double(s[k]) * m.u16(v + 2 * k))));
      const Decoded d = decode_normal(m, m.u16(v + 6));
      m.set_f32(n, to_f32(d.x));
      m.set_f32(n + 4, to_f32(d.y));
      m.set_f32(n + 8, to_f32(d.z));
    }
    return;
  }
  const Ptr old = frame_vertexes(m, old_surface, get(m, entity, EntityRecord::OldFrame{}));
  float o[3];
  for (u32 k = 0; k < 3; ++k) {
    o[k] = to_f32(double(scale) * (double(m.f32(old_frame + 0x18 + 4 * k)) * back));
    m.set_f32(offset + 4 * k,
              to_f32(double(m.f32(offset + 4 * k)) + double(scale) * (double(front) * m.f32(new_frame + 0x24 + 4 * k) +
                                                                       back * m.f32(old_frame + 0x24 + 4 * k))));
  }
  for (i32 i = 0; i < count; ++i) {
    const Ptr v = fresh + 8 * u32(i), u = old + 8 * u32(i), p = position(first + u32(i)), n = normal(first + u32(i));
    for (u32 k = 0; k < 3; ++k)
      m.set_f32(p + 4 * k, to_f32(double(m.f32(offset + 4 * k)) +
                                  (double(s[k]) * m.u16(v + 2 * k) + double(o[k]) * m.u16(u + 2 * k))));
    const Decoded a = decode_normal(m, m.u16(v + 6)), b = decode_normal(m, m.u16(u + 6));
    m.set_f32(n, to_f32(double(front) * a.x + back * b.x));
    m.set_f32(n + 4, to_f32(double(front) * double(to_f32(a.y)) + back * double(to_f32(b.y))));
    m.set_f32(n + 8, to_f32(back * double(to_f32(b.z)) + double(front) * double(to_f32(a.z))));
    call(m, vec3_normalize, n);
  }
}

GUEST_CDECL(0x495a60, render_tessellate_mesh_surface, void, (Ptr surface)) {
  const Ptr e = m.u32(kBackEntity);
  const Ptr definition = get(m, e, EntityRecord::Definition{});
  const Ptr old_frame = get(m, e, EntityRecord::OldFrameHeader{}), new_frame = get(m, e, EntityRecord::NewFrameHeader{});
  if (definition == 0 || old_frame == 0 || new_frame == 0) return;
  const Ptr fresh = m.u32(surface + 4), old = m.u32(surface + 8);
  float back = get(m, e, EntityRecord::BackLerp{});
  if (m.i32(m.u32(kMeshLerpCvar) + 0x20) == 0 ||
      (fresh == old && get(m, e, EntityRecord::OldFrame{}) == get(m, e, EntityRecord::NewFrame{})))
    back = 0.0f;
  const float scale = to_f32(double(m.f32(definition + 0xa4)) * get(m, e, EntityRecord::Scale{}));
  StackBuffer offset(m, 12);
  for (u32 k = 0; k < 3; ++k) m.set_f32(offset + 4 * k, to_f32(double(m.f32(definition + 0xbc + 4 * k)) * scale));
  const i32 vertexes = m.i32(fresh + 0x48), triangles = m.i32(fresh + 0x50);
  const i32 count = detail_count(m, e, vertexes, m.i32(fresh + 0x4c));
  if (count < 0 || !fits_collapse_table(count, vertexes)) return;
  call_address<Cdecl, void>(m, kBatchEnsureRoom, count, 3 * triangles);
  const i32 base = vertex_count(m);
  call(m, render_mesh_lerp_vertexes, fresh, old, new_frame, old_frame, back, Ptr(offset), scale, count);
  append_triangles(m, count, vertexes, triangles, fresh + u32(m.i32(fresh + 0x54)), fresh + u32(m.i32(fresh + 0x58)),
                   base);
  const Ptr coordinates = fresh + u32(m.i32(fresh + 0x5c));
  for (i32 j = 0; j < count; ++j) {
    m.set_u32(texcoord(u32(base + j)), m.u32(coordinates + 8 * u32(j)));
    m.set_u32(texcoord(u32(base + j)) + 4, m.u32(coordinates + 8 * u32(j) + 4));
  }
  m.set_i32(kBatchVertexCount, vertex_count(m) + count);
}

GUEST_CDECL(0x495cf0, render_tessellate_skeletal_surface, void, (Ptr surface)) {
  const Ptr e = m.u32(kBackEntity);
  const Ptr definition = get(m, e, EntityRecord::Definition{});
  const Ptr header = call_address<Cdecl, Ptr>(m, kSkeletonHeader, m.i32(definition + 0xe4));
  const Ptr bones = kBoneMatrices + 64 * u32(get(m, e, EntityRecord::FirstBone{}));
  const i32 triangles = m.i32(surface + 0x44), vertexes = m.i32(surface + 0x48);
  const i32 count = detail_count(m, e, vertexes, m.i32(surface + 0x4c));
  if (count < 0 || !fits_collapse_table(count, vertexes)) return;
  call_address<Cdecl, void>(m, kBatchEnsureRoom, count, 3 * triangles);
  const double scale = to_f32(double(m.f32(definition + 0xa4)) * get(m, e, EntityRecord::Scale{}));
  if (m.i32(m.u32(kSkeletonDisplayCvar) + 0x20) != 0) {
    draw_bones<self>(m, e, header, bones);
    return;
  }
  const i32 base = vertex_count(m);
  m.set_i32(kBatchVertexCount, base + count);
  append_triangles(m, count, vertexes, triangles, surface + u32(m.i32(surface + 0x50)),
                   surface + u32(m.i32(surface + 0x58)), base);
  Ptr v = surface + u32(m.i32(surface + 0x54));
  for (i32 i = 0; i < count; ++i) {
    const u32 out = u32(base + i);
    double p[3] = {m.f32(kZeroF), m.f32(kZeroF), m.f32(kZeroF)};
    const i32 weights = m.i32(v + 0x14);
    for (i32 w = 0; w < weights; ++w) {
      const Ptr weight = v + 0x18 + 20 * u32(w);
      const BoneMatrix b = bone(m, bones + 64 * u32(m.i32(weight)));
      const double o[3] = {m.f32(weight + 8), m.f32(weight + 12), m.f32(weight + 16)};
      double t[3];
      for (u32 c = 0; c < 3; ++c) t[c] = o[0] * b.rows[0][c] + o[1] * b.rows[1][c] + o[2] * b.rows[2][c];
      t[1] = to_f32(t[1]);
      t[2] = to_f32(t[2]);
      const double amount = m.f32(weight + 4);
      for (u32 c = 0; c < 3; ++c) p[c] = p[c] + amount * (b.translation[c] + t[c]);
    }
    const BoneMatrix first = bone(m, bones + 64 * u32(m.i32(v + 0x18)));
    const double n[3] = {m.f32(v), m.f32(v + 4), m.f32(v + 8)};
    for (u32 c = 0; c < 3; ++c) {
      m.set_f32(normal(out) + 4 * c, to_f32(n[0] * first.rows[0][c] + n[1] * first.rows[1][c] + n[2] * first.rows[2][c]));
      m.set_f32(position(out) + 4 * c, to_f32(scale * p[c]));
    }
    m.set_u32(texcoord(out), m.u32(v + 0xc));
    m.set_u32(texcoord(out) + 4, m.u32(v + 0x10));
    v += 0x18 + 20 * u32(weights > 0 ? weights : 0);
  }
}

}  // namespace engine
