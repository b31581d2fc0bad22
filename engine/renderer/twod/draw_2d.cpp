// The 2D colour, projection and scissor box, and the primitives drawn at
// once with plain OpenGL calls: filled rectangles, line loops and raw pixel
// blocks through the scratch image.
#include "engine/common/engine_routines.h"
#include "engine/renderer/front/front.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/twod/twod.h"

namespace engine {

using namespace renderer;
using namespace renderer::twod;
using routines::call_dispatched;
using routines::call_routine;

namespace {

// Everything queued before reaches the frame buffer first.
void submit(Machine& m, Address caller) { call_dispatched(m, caller, render_submit_commands); }

void fill_rect(Machine& m, Address caller, float x, float y, float width, float height, u32 state) {
  submit(m, caller);
  call_gl(m, caller, gl_call::glColor4ubv, k2dColour);
  call_gl(m, caller, gl_call::glDisable, gl::kTexture2d);
  call_routine(m, caller, kApplyStateBits, state);
  const float right = to_f32(double(x) + width), bottom = to_f32(double(y) + height);
  call_gl(m, caller, gl_call::glBegin, gl::kQuads);
  call_gl(m, caller, gl_call::glVertex2f, x, y);
  call_gl(m, caller, gl_call::glVertex2f, right, y);
  call_gl(m, caller, gl_call::glVertex2f, right, bottom);
  call_gl(m, caller, gl_call::glVertex2f, x, bottom);
  call_gl(m, caller, gl_call::glEnd);
  call_gl(m, caller, gl_call::glEnable, gl::kTexture2d);
}

// Whether `size` is a power of two the exponent search can reach (2^30 at
// most); 1 and below count as exponent 0.
bool searchable_power_of_two(i32 size) {
  i32 power = 1;
  for (u32 i = 0; i < 30 && power < size; ++i) power <<= 1;
  return power == size;
}

}  // namespace

GUEST_CDECL(0x481ac0, render_2d_set_colour, void, (Ptr colour)) {
  const Ptr c = colour != 0 ? colour : kDefaultColour;
  const double light = double(m.i32(kIdentityLightByte));
  for (u32 i = 0; i < 3; ++i) m.set_u8(k2dColour + i, u8(ftol(double(m.f32(c + 4 * i)) * light)));
  m.set_u8(k2dColour + 3, u8(ftol(double(m.f32(c + 12)) * m.f32(kByteScaleF))));
  call_gl(m, self, gl_call::glColor4ubv, k2dColour);
}

GUEST_CDECL(0x482340, render_2d_set_projection, void,
            (i32 x, i32 y, i32 width, i32 height, float left, float right, float bottom, float top, float near_plane,
             float far_plane)) {
  submit(m, self);
  call_gl(m, self, gl_call::glViewport, x, y, width, height);
  call_gl(m, self, gl_call::glScissor, x, y, width, height);
  call_gl(m, self, gl_call::glMatrixMode, gl::kProjection);
  call_gl(m, self, gl_call::glLoadIdentity);
  call_gl(m, self, gl_call::glOrtho, double(left), double(right), double(bottom), double(top), double(near_plane),
          double(far_plane));
  call_gl(m, self, gl_call::glMatrixMode, gl::kModelview);
  call_gl(m, self, gl_call::glLoadIdentity);
  call_routine(m, self, kApplyStateBits, 0x465u);
  call_gl(m, self, gl_call::glEnable, gl::kBlend);
  call_gl(m, self, gl_call::glDisable, gl::kCullFace);
  call_gl(m, self, gl_call::glDisable, gl::kClipPlane0);
  // The first projection after a 3D view or a swap fixes the frame's 2D time.
  if (m.i32(kBackend2dMode) == 0) {
    const i32 ms = call_service<i32>(m, self, kTimeMs);
    m.set_i32(kBackendTimeMs, ms);
    m.set_i32(kBackend2dMode, 1);
    m.set_f32(kBackendShaderTime, to_f32(double(ms) * m.f64(kShaderTimeScale)));
  }
}

GUEST_CDECL(0x482440, render_2d_set_scissor, void, (i32 x, i32 y, i32 width, i32 height)) {
  call_gl(m, self, gl_call::glEnable, gl::kScissorTest);
  call_gl(m, self, gl_call::glScissor, x, y, width, height);
}

GUEST_CDECL(0x482220, render_2d_fill_rect, void, (float x, float y, float width, float height)) {
  fill_rect(m, self, x, y, width, height, 0x465);
}

GUEST_CDECL(0x482190, render_2d_fill_rect_b, void, (float x, float y, float width, float height)) {
  fill_rect(m, self, x, y, width, height, 0x422);
}

GUEST_CDECL(0x4822b0, render_2d_draw_line, void, (Ptr points, i32 count, i32 factor, u32 pattern)) {
  submit(m, self);
  call_gl(m, self, gl_call::glDisable, gl::kTexture2d);
  if (factor != 0) {
    call_gl(m, self, gl_call::glEnable, gl::kLineStipple);
    call_gl(m, self, gl_call::glLineStipple, factor, pattern);
  }
  call_gl(m, self, gl_call::glBegin, gl::kLineLoop);
  for (i32 i = 0; i < count; ++i) {
    const Ptr p = points + 8 * u32(i);
    call_gl(m, self, gl_call::glVertex2i, ftol(m.f32(p)), ftol(m.f32(p + 4)));
  }
  call_gl(m, self, gl_call::glEnd);
  call_gl(m, self, gl_call::glEnable, gl::kTexture2d);
  if (factor != 0) call_gl(m, self, gl_call::glDisable, gl::kLineStipple);
}

GUEST_CDECL(0x481f70, render_2d_draw_pixels, void,
            (i32 x, i32 y, i32 width, i32 height, i32 cols, i32 rows, Ptr data)) {
  submit(m, self);
  if (!searchable_power_of_two(cols) || !searchable_power_of_two(rows))
    renderer_error(m, self, kErrorDrop, kPixelSizeText, cols, rows);
  const Ptr scratch = m.u32(kScratchImage);
  call_routine(m, self, kBindTexture, scratch);
  if (cols == m.i32(scratch + image::kWidth) && rows == m.i32(scratch + image::kHeight)) {
    call_gl(m, self, gl_call::glTexSubImage2D, gl::kTexture2d, 0, 0, 0, cols, rows, gl::kRgba, gl::kUnsignedByte, data);
  } else {
    m.set_i32(scratch + image::kUploadWidth, cols);
    m.set_i32(scratch + image::kWidth, cols);
    m.set_i32(scratch + image::kUploadHeight, rows);
    m.set_i32(scratch + image::kHeight, rows);
    call_gl(m, self, gl_call::glTexImage2D, gl::kTexture2d, 0, 3, cols, rows, 0, gl::kRgba, gl::kUnsignedByte, data);
    call_gl(m, self, gl_call::glTexParameterf, gl::kTexture2d, gl::kMinFilter, gl::kLinear);
    call_gl(m, self, gl_call::glTexParameterf, gl::kTexture2d, gl::kMagFilter, gl::kLinear);
  }
  const double e = m.f64(kTexelInset), c = double(cols), r = double(rows);
  const float s0 = to_f32(e / c), s1 = to_f32((c - e) / c), t0 = to_f32(e / r), t1 = to_f32((r - e) / r);
  const float left = float(x), top = float(y), right = float(x + width), bottom = float(y + height);
  call_gl(m, self, gl_call::glBegin, gl::kQuads);
  call_gl(m, self, gl_call::glTexCoord2f, s0, t0);
  call_gl(m, self, gl_call::glVertex2f, left, top);
  call_gl(m, self, gl_call::glTexCoord2f, s1, t0);
  call_gl(m, self, gl_call::glVertex2f, right, top);
  call_gl(m, self, gl_call::glTexCoord2f, s1, t1);
  call_gl(m, self, gl_call::glVertex2f, right, bottom);
  call_gl(m, self, gl_call::glTexCoord2f, s0, t1);
  call_gl(m, self, gl_call::glVertex2f, left, bottom);
  call_gl(m, self, gl_call::glEnd);
}

}  // namespace engine
