// Geometry built vertex by vertex into the batch with a current colour and
// texture coordinate, turned into triangles in strip order.
#include "engine/renderer/backend/backend.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

void emit(Machine& m, float x, float y, float z) {
  const u32 n = m.u32(batch::kVertexCount);
  const Ptr position = batch::kPositions + 16 * n, texcoord = batch::kTexcoords + 16 * n;
  m.set_f32(position, x);
  m.set_f32(position + 4, y);
  m.set_f32(position + 8, z);
  m.set_u32(texcoord, m.u32(kQuadTexcoord));
  m.set_u32(texcoord + 4, m.u32(kQuadTexcoord + 4));
  m.set_u32(batch::kVertexColours + 4 * n, m.u32(kQuadColour));
  m.set_u32(batch::kHasVertexColours, 1);
  m.set_u32(batch::kVertexCount, n + 1);
}

// Triangles (first + i + (i and 1), first + i - (i and 1) + 1, first + i + 2)
// for i = 0 .. vertexes - 3, written from index slot `slot`: strip order with
// the winding kept.
void strip_triangles(Machine& m, u32 slot, u32 first, i32 vertexes) {
  for (i32 i = 0; i <= vertexes - 3; ++i) {
    const u32 odd = u32(i) & 1;
    const Ptr at = batch::kIndexes + 4 * (slot + 3 * u32(i));
    m.set_u32(at, first + u32(i) + odd);
    m.set_u32(at + 4, first + u32(i) - odd + 1);
    m.set_u32(at + 8, first + u32(i) + 2);
    m.set_u32(batch::kIndexCount, m.u32(batch::kIndexCount) + 3);
  }
}

}  // namespace

GUEST_CDECL(0x4804f0, render_quad_batch_start, void, (Ptr shader, i32 fog)) { call(m, render_batch_start, shader, fog); }

GUEST_CDECL(0x480510, render_quad_batch_end, void, ()) {
  const i32 v = m.i32(batch::kVertexCount);
  if (v >= 3) {
    for (u32 i = 0; i < 3; ++i) m.set_u32(batch::kIndexes + 4 * i, i);
    strip_triangles(m, 0, 0, v);
  }
  call(m, render_batch_flush);
}

GUEST_CDECL(0x480590, render_strip_mark, void, ()) { m.set_u32(kStripFirstVertex, m.u32(batch::kVertexCount)); }

GUEST_CDECL(0x4805a0, render_strip_close, void, ()) {
  const u32 first = m.u32(kStripFirstVertex);
  const i32 k = m.i32(batch::kVertexCount) - i32(first);
  if (k < 3) {
    m.set_u32(batch::kVertexCount, first);
    return;
  }
  strip_triangles(m, m.u32(batch::kIndexCount), first, k);
}

GUEST_CDECL(0x480610, render_quad_vertex3v, void, (Ptr v)) { emit(m, m.f32(v), m.f32(v + 4), m.f32(v + 8)); }

GUEST_CDECL(0x4806d0, render_quad_vertex3, void, (float x, float y, float z)) { emit(m, x, y, z); }

GUEST_CDECL(0x480790, render_quad_vertex2, void, (float x, float y)) { emit(m, x, y, 0.0f); }

GUEST_CDECL(0x480850, render_quad_set_colour, void, (float red, float green, float blue, float alpha)) {
  const double light = double(m.i32(kIdentityLightByte));
  m.set_u8(kQuadColour, u8(ftol(light * red)));
  m.set_u8(kQuadColour + 1, u8(ftol(light * green)));
  m.set_u8(kQuadColour + 2, u8(ftol(light * blue)));
  m.set_u8(kQuadColour + 3, u8(ftol(double(alpha) * m.f32(kByteScaleF))));
}

GUEST_CDECL(0x4808a0, render_quad_set_texcoord, void, (float s, float t)) {
  m.set_f32(kQuadTexcoord, s);
  m.set_f32(kQuadTexcoord + 4, t);
}

}  // namespace engine
