// Index lists of triangles drawn as elements or rebuilt into triangle
// strips, and the immediate-mode element routine.
#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_services.h"

namespace engine {

using namespace renderer;
using namespace renderer::backend;

namespace {

void strips(Machine& m, Address caller, i32 count, Ptr p, Address element) {
  // Callers pass whole triangles; anything shorter has nothing to draw.
  if (count < 3) return;
  const auto send = [&](u32 index) {
    perform_call<Stdcall, void>(m, caller, [&] { cpu::dispatch(m, element); }, index);
  };
  u32 begins = 1, elements = 3;
  call_gl(m, caller, gl_call::glBegin, gl::kTriangleStrip);
  u32 last[3] = {m.u32(p), m.u32(p + 4), m.u32(p + 8)};
  for (u32 v : last) send(v);
  bool even = false;
  const u32 triangles = (u32(count) - 1) / 3;
  for (u32 t = 1; t <= triangles; ++t) {
    const Ptr at = p + 12 * t;
    const u32 a = m.u32(at), b = m.u32(at + 4), c = m.u32(at + 8);
    const bool continues = even ? (last[2] == b && last[0] == a) : (a == last[2] && b == last[1]);
    if (continues) {
      send(c);
      elements += 1;
      even = !even;
    } else {
      call_gl(m, caller, gl_call::glEnd);
      call_gl(m, caller, gl_call::glBegin, gl::kTriangleStrip);
      begins += 1;
      send(a);
      send(b);
      send(c);
      elements += 3;
      even = false;
    }
    last[0] = a, last[1] = b, last[2] = c;
  }
  call_gl(m, caller, gl_call::glEnd);
  m.set_u32(kStatStripBegins, m.u32(kStatStripBegins) + begins);
  m.set_u32(kStatStripElements, m.u32(kStatStripElements) + elements);
}

}  // namespace

namespace renderer::backend {

void draw_indexes(Machine& m, Address caller, i32 count, Ptr indexes) {
  const auto elements = [&] {
    call_gl(m, caller, gl_call::glDrawElements, gl::kTriangles, count, gl::kUnsignedInt, indexes);
  };
  switch (cvar_int(m, cvar::kPrimitiveMode)) {
    case 0:
      if (m.u32(kGlLockArrays) != 0) return elements();
      return strips(m, caller, count, indexes, m.u32(gl_call::glArrayElement));
    case 1:
      return strips(m, caller, count, indexes, m.u32(gl_call::glArrayElement));
    case 2:
      return elements();
    case 3:
      return strips(m, caller, count, indexes, render_array_element_discrete().address);
    default:
      return;
  }
}

void lock_arrays(Machine& m, Address caller) {
  if (m.u32(kGlLockArrays) == 0) return;
  call_gl(m, caller, kGlLockArrays, 0, m.i32(batch::kVertexCount));
  routines::call_routine<u32>(m, caller, routine::kGlLogComment, kLockedText);
}

}  // namespace renderer::backend

GUEST_CDECL(0x47cce0, render_draw_batch_elements, void, (i32 count, Ptr indexes)) {
  draw_indexes(m, self, count, indexes);
}

GUEST_CDECL(0x47cde0, render_draw_strip_elements, void, (i32 count, Ptr indexes, Address element)) {
  strips(m, self, count, indexes, element);
}

GUEST_STDCALL(0x47cd50, render_array_element_discrete, void, (i32 i)) {
  const u32 v = u32(i);
  call_gl(m, self, gl_call::glColor4ubv, batch::kStageColours + 4 * v);
  if (m.u32(kCurrentTextureUnit) != 0) {
    call_gl(m, self, kGlMultiTexCoord2f, gl::kTexture0, m.f32(batch::kStageTexcoords0 + 8 * v),
            m.f32(batch::kStageTexcoords0 + 8 * v + 4));
    call_gl(m, self, kGlMultiTexCoord2f, gl::kTexture1, m.f32(batch::kStageTexcoords1 + 8 * v),
            m.f32(batch::kStageTexcoords1 + 8 * v + 4));
  } else {
    call_gl(m, self, gl_call::glTexCoord2fv, batch::kStageTexcoords0 + 8 * v);
  }
  call_gl(m, self, gl_call::glVertex3fv, batch::kPositions + 16 * v);
}

}  // namespace engine
