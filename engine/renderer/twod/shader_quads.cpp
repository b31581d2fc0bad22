// Screen rectangles drawn with a shader through the batch, so the shader's
// stages apply as for any surface, and the size of the picture behind a
// shader.
#include "engine/common/engine_routines.h"
#include "engine/renderer/backend/backend.h"
#include "engine/renderer/front/front.h"
#include "engine/renderer/shaders/shaders.h"
#include "engine/renderer/twod/twod.h"

namespace engine {

using namespace renderer::twod;
using routines::call_direct;
using routines::call_dispatched;

namespace {

// Handle 0 is the default shader; others go through the shader table.
Ptr shader_of(Machine& m, Address caller, i32 handle) {
  if (handle == 0) return m.u32(kDefaultShader);
  return call_dispatched(m, caller, render_shader_record, handle);
}

Ptr first_image(const Machine& m, Ptr shader) { return m.u32(m.u32(shader + shader::kStageList) + stage::kFirstImage); }

struct Quad {
  float x, y, width, height;
};

// Steps shared by the three variants up to the colour: commands submitted,
// shader found, a width at or below zero replaced by the picture's size.
Ptr begin_quad(Machine& m, Address caller, i32 handle, Quad& q) {
  call_dispatched(m, caller, render_submit_commands);
  const Ptr shader = shader_of(m, caller, handle);
  if (less_equal_ordered(q.width, m.f32(kZeroF))) {
    const Ptr image = first_image(m, shader);
    q.width = float(m.i32(image + image::kWidth));
    q.height = float(m.i32(image + image::kHeight));
  }
  return shader;
}

void set_colour(Machine& m, Address caller) {
  call_direct(m, caller, render_quad_set_colour, float(m.u8(k2dColour)), float(m.u8(k2dColour + 1)),
              float(m.u8(k2dColour + 2)), float(m.u8(k2dColour + 3)));
}

void set_texcoord(Machine& m, float s, float t) {
  m.set_f32(renderer::backend::kQuadTexcoord, s);
  m.set_f32(renderer::backend::kQuadTexcoord + 4, t);
}

// Slots 21 and 22: the texture repeats with the screen, (W, H) texels to
// the picture's upload size, from the rectangle `q`; the vertexes go at
// `q` moved by (dx, dy).
void draw_tiled(Machine& m, Address caller, Ptr shader, const Quad& q, float left, float top) {
  const Ptr image = first_image(m, shader);
  const double w = double(m.i32(image + image::kUploadWidth)), h = double(m.i32(image + image::kUploadHeight));
  set_colour(m, caller);
  call_direct(m, caller, render_quad_batch_start, shader, 0);
  const float s0 = to_f32(double(q.x) / w), s1 = to_f32((double(q.x) + q.width) / w);
  const float t0 = to_f32(double(q.y) / h), t1 = to_f32((double(q.y) + q.height) / h);
  const float right = to_f32(double(left) + q.width), bottom = to_f32(double(top) + q.height);
  const struct {
    float s, t, x, y;
  } corners[] = {{s0, t0, left, top}, {s1, t0, right, top}, {s0, t1, left, bottom}, {s1, t1, right, bottom}};
  for (const auto& c : corners) {
    set_texcoord(m, c.s, c.t);
    call_direct(m, caller, render_quad_vertex2, c.x, c.y);
  }
  call_direct(m, caller, render_quad_batch_end);
}

}  // namespace

GUEST_CDECL(0x481b20, render_2d_draw_quad, void,
            (float x, float y, float width, float height, float s1, float t1, float s2, float t2, i32 handle)) {
  Quad q{x, y, width, height};
  const Ptr shader = begin_quad(m, self, handle, q);
  set_colour(m, self);
  call(m, render_batch_start, shader, 0);
  const float right = to_f32(double(x) + q.width), bottom = to_f32(double(y) + q.height);
  const struct {
    float s, t, x, y;
  } corners[] = {{s1, t1, x, y}, {s2, t1, right, y}, {s1, t2, x, bottom}, {s2, t2, right, bottom}};
  for (const auto& c : corners) {
    set_texcoord(m, c.s, c.t);
    call(m, render_quad_vertex3, c.x, c.y, 0.0f);
  }
  call(m, render_quad_batch_end);
}

GUEST_CDECL(0x481c60, render_2d_draw_quad_b, void, (float x, float y, float width, float height, i32 handle)) {
  Quad q{x, y, width, height};
  const Ptr shader = begin_quad(m, self, handle, q);
  draw_tiled(m, self, shader, q, q.x, q.y);
}

GUEST_CDECL(0x481dd0, render_2d_draw_quad_c, void,
            (float x, float y, float width, float height, i32 handle, i32 offset_x, i32 offset_y)) {
  Quad q{x, y, width, height};
  const Ptr shader = begin_quad(m, self, handle, q);
  draw_tiled(m, self, shader, q, to_f32(double(x) + double(offset_x)), to_f32(double(y) + double(offset_y)));
}

GUEST_CDECL(0x480e50, render_get_shader_image_width, i32, (i32 handle)) {
  return m.i32(first_image(m, shader_of(m, self, handle)) + image::kUploadWidth);
}

GUEST_CDECL(0x480e80, render_get_shader_image_height, i32, (i32 handle)) {
  return m.i32(first_image(m, shader_of(m, self, handle)) + image::kUploadHeight);
}

}  // namespace engine
